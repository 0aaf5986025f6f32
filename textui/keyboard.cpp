#include "textui/keyboard.h"

#include "host/rwkit/globalobject.h"
#include "os2.h"

Keyboard::Keyboard() : insertMode(0), upperCase(0), exitAtEdges(0), replaceOnFirstKey(1), inputEnded(0) {}

Keyboard::~Keyboard() { clearBindings(); }

void Keyboard::bind(int key, std::function<void()> handler) {
    bindings.append(new KeyBinding(key, std::move(handler)));
}

void Keyboard::unbind(int key) {
    if (KeyBinding* binding = bindings.find([key](const KeyBinding* b) { return b->key == key; })) {
        bindings.removeReference(binding);
        delete binding;
    }
}

void Keyboard::clearBindings() { bindings.clearAndDestroy(); }

bool Keyboard::dispatch(int key) {
    KeyBinding* binding = bindings.find([key](const KeyBinding* b) { return b->key == key; });
    if (binding == nullptr) return false;
    if (binding->handler) binding->handler();
    return true;
}

namespace {

int codeOf(const KBDKEYINFO& info) {
    if (info.fbStatus & (KBDTRF_FINAL_CHAR_IN | KBDTRF_INTERIM_CHAR_IN)) return keyCode(info.chScan, info.chChar);
    return 0;
}

}  // namespace

KbdKeyboard::KbdKeyboard() { bind(keycode::escape); }

KbdKeyboard::~KbdKeyboard() = default;

int KbdKeyboard::getKey(std::uint16_t noWait) {
    KBDKEYINFO info{};
    const APIRET16 result = KbdCharIn(&info, noWait, 0);
    // An ended input still delivers Esc; the call tells it apart by its result.
    inputEnded = result == ERROR_KBD_INPUT_ENDED ? 1 : 0;
    // Any other read that failed gives no key.
    if (result != NO_ERROR && !inputEnded) return 0;
    return codeOf(info);
}

int KbdKeyboard::peekKey() {
    KBDKEYINFO info{};
    info.chChar = 0;
    info.chScan = 0;
    if (KbdPeek(&info, 0) != NO_ERROR) return 0;
    return codeOf(info);
}

void KbdKeyboard::flush() {
    // Keys that a failed flush leaves waiting are read as keys: nothing else to do.
    (void)KbdFlushBuffer(0);
}

int keyCode(std::uint8_t scan, std::uint8_t character) {
    if (character == 0xE0) return scan * 256;
    if (character != 0) return character;
    return scan * 256;
}

// The one keyboard: the first of the program's global objects to be built, the last to go.
namespace {

void initKeyboard() { GlobalObject<KbdKeyboard>::build(); }

StartUp<initKeyboard> keyboardStartUp __attribute__((init_priority(startupPriority::keyboard)));

}  // namespace

KbdKeyboard& defaultKeyboard = GlobalObject<KbdKeyboard>::object();
Keyboard* keyboard = &GlobalObject<KbdKeyboard>::object();

Keyboard* getKeyboard() { return keyboard; }

Keyboard* setKeyboard(Keyboard* newKeyboard) {
    keyboard = newKeyboard;
    return keyboard;
}
