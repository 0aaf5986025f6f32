#pragma once
// The keyboard of the text user interface: keys as 16-bit key codes, the editing flags the
// input fields consult, and the bindings - the keys that end an input field wherever it is
// edited (Esc is bound for the whole run).
//
// A key code is the key's character when that is neither 0 nor 0xE0, else its scan code * 256
// (Up is 0x4800 from the grey and from the keypad key alike); 0 means no key.
//
// The one keyboard is the static object defaultKeyboard, reached through getKeyboard(). It is
// the first of the program's global objects to be built (host/rwkit/globalobject.h holds the
// order).
#include <cstdint>
#include <functional>
#include <utility>

#include "host/rwkit/idlist.h"

// Key codes of the keys that the program acts on by name.
namespace keycode {
constexpr int backspace = 8;
constexpr int enter = 13;
constexpr int ctrlY = 25;
constexpr int escape = 27;
constexpr int home = 0x4700;
constexpr int up = 0x4800;
constexpr int pageUp = 0x4900;
constexpr int left = 0x4B00;
constexpr int right = 0x4D00;
constexpr int end = 0x4F00;
constexpr int down = 0x5000;
constexpr int pageDown = 0x5100;
constexpr int insert = 0x5200;
constexpr int del = 0x5300;
}  // namespace keycode

// One bound key, with an optional action run by dispatch.
struct KeyBinding : public RWIsvDlink {
    KeyBinding(int key, std::function<void()> handler) : key(key), handler(std::move(handler)) {}
    int key;
    std::function<void()> handler;
};

class Keyboard {
public:
    // Flags 0, 0, 0, 1; no bindings.
    Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;
    // Frees every binding.
    virtual ~Keyboard();

    // The next key's code; noWait 0 waits for one, 1 returns 0 at once when none is waiting.
    virtual int getKey(std::uint16_t noWait) = 0;
    // The next key's code without taking it; 0 when none is waiting.
    virtual int peekKey() = 0;
    // Discards waiting keys.
    virtual void flush() = 0;

    // Appends a binding (handler may be empty).
    void bind(int key, std::function<void()> handler = nullptr);
    // Removes the first binding of key; nothing when there is none.
    void unbind(int key);
    void clearBindings();
    // Runs the handler of the first binding of key, if it has one, and returns true; false
    // when the key is not bound.
    bool dispatch(int key);

    std::uint8_t insertMode;          // typed characters are inserted (1) or overwrite (0)
    std::uint8_t upperCase;           // typed letters are upper-cased
    std::uint8_t exitAtEdges;         // Left at the start, Right or typing at the end end a field
    std::uint8_t replaceOnFirstKey;   // the first typed character replaces the field's text
    // Set when the key getKey returned last is the Esc of an ended input (a closed standard
    // input, a hung-up terminal; every later wait gets one too), so that a wait for one key
    // out of a set gives up instead of spinning.
    std::uint8_t inputEnded;

private:
    RWTIsvDlist<KeyBinding> bindings;
};

// The keyboard over KbdCharIn, KbdPeek and KbdFlushBuffer; binds Esc when built.
class KbdKeyboard : public Keyboard {
public:
    KbdKeyboard();
    ~KbdKeyboard() override;
    int getKey(std::uint16_t noWait) override;
    int peekKey() override;
    void flush() override;
};

// The character when it is neither 0 nor 0xE0, else scan * 256.
int keyCode(std::uint8_t scan, std::uint8_t character);

// The one keyboard object; built before main by the keyboard's static initialiser.
extern KbdKeyboard& defaultKeyboard;
// The active keyboard; statically the address of defaultKeyboard.
extern Keyboard* keyboard;
Keyboard* getKeyboard();
// Makes the given keyboard the active one and returns it.
Keyboard* setKeyboard(Keyboard* newKeyboard);
