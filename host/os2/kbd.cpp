// The keyboard calls on the keys of host/terminal.
#include "host/os2api/os2.h"
#include "host/terminal/screen.h"

namespace {

void fill(PKBDKEYINFO info, const terminal::Key& key) {
    info->chChar = key.character;
    info->chScan = key.scan;
    info->fbStatus = KBDTRF_FINAL_CHAR_IN;
    info->bNlsShift = 0;
    info->fsState = 0;
    info->time = 0;
}

}  // namespace

// Only the exact value IO_NOWAIT (1) polls; 0 or 2 waits.
APIRET16 KbdCharIn(PKBDKEYINFO pkbci, USHORT fWait, HKBD) {
    if (pkbci == nullptr) return ERROR_INVALID_PARAMETER;
    terminal::Key key{};
    bool ended = false;
    // Without a key only fbStatus is written, so a caller has to test it before using chChar or
    // chScan.
    if (terminal::readKey(key, fWait != IO_NOWAIT, &ended))
        fill(pkbci, key);
    else
        pkbci->fbStatus = 0;
    // The end of input is reported apart from the key, so a filled record can come back together
    // with 109.
    return ended ? ERROR_KBD_INPUT_ENDED : NO_ERROR;
}

APIRET16 KbdPeek(PKBDKEYINFO pkbci, HKBD) {
    if (pkbci == nullptr) return ERROR_INVALID_PARAMETER;
    terminal::Key key{};
    if (terminal::peekKey(key))
        fill(pkbci, key);
    else
        pkbci->fbStatus = 0;
    return NO_ERROR;
}

APIRET16 KbdFlushBuffer(HKBD) {
    terminal::flushKeys();
    return NO_ERROR;
}
