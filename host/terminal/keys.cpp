/*
 * Turns the raw bytes of a terminal into BIOS-style keys. Fed bytes wait in pending; next() lets
 * decode() choose a reader by the first byte, then removes as many bytes as the reader reported in
 * used. A reader answers with a key, with skip for bytes that give none, or with incomplete, which
 * leaves the bytes for a later call. With settled true no reader answers incomplete, so calling
 * next() until it returns false empties pending. Single characters get their key from
 * keyForCharacter().
 */
#include "host/terminal/keys.h"

#include <cstring>

#include "host/terminal/cp437.h"

namespace terminal {
namespace {

// Scan codes of the printable ASCII characters on a US keyboard (shifted or not).
std::uint8_t asciiScan(std::uint8_t c) {
    // Neighbouring keys have consecutive scan codes, so a code is the row's start plus the
    // position: 'e' is at position 2 of the row starting at 0x10, giving 0x12. A shifted character
    // must stand at the position of its unshifted partner.
    static const char* const rows[] = {
        "1234567890-=",  // 0x02
        "qwertyuiop[]",  // 0x10
        "asdfghjkl;'`",  // 0x1E
        "\\zxcvbnm,./",  // 0x2B
    };
    static const char* const shiftedRows[] = {
        "!@#$%^&*()_+",
        "QWERTYUIOP{}",
        "ASDFGHJKL:\"~",
        "|ZXCVBNM<>?",
    };
    static const std::uint8_t starts[] = {0x02, 0x10, 0x1E, 0x2B};
    if (c == ' ') return 0x39;
    for (int r = 0; r < 4; ++r) {
        for (const char* const* table : {rows, shiftedRows}) {
            // strchr also finds the terminating zero, so without the test of c a zero byte would
            // pass for a key of the first row.
            if (const char* p = std::strchr(table[r], c); p && c != 0)
                return static_cast<std::uint8_t>(starts[r] + (p - table[r]));
        }
    }
    return 0;
}

bool isParameter(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool isFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The cursor, Home/End and F1-F4 keys that CSI and SS3 sequences both end in.
bool commonFinalKey(std::uint8_t final, Key& key) {
    switch (final) {
        case 'A': key = keys::up; return true;
        case 'B': key = keys::down; return true;
        case 'C': key = keys::right; return true;
        case 'D': key = keys::left; return true;
        case 'H': key = keys::home; return true;
        case 'F': key = keys::end; return true;
        case 'P': key = keys::function(1); return true;
        case 'Q': key = keys::function(2); return true;
        case 'R': key = keys::function(3); return true;
        case 'S': key = keys::function(4); return true;
        default: return false;
    }
}

// The key of a CSI sequence's final byte and first parameter, or false for one we ignore.
bool csiKey(std::uint8_t final, int parameter, Key& key) {
    if (final == 'Z') {
        key = Key{0, 0x0F};   // Shift-Tab
        return true;
    }
    if (final != '~') return commonFinalKey(final, key);
    switch (parameter) {
        case 1: case 7: key = keys::home; return true;
        case 2: key = keys::insert; return true;
        case 3: key = keys::del; return true;
        case 4: case 8: key = keys::end; return true;
        case 5: key = keys::pageUp; return true;
        case 6: key = keys::pageDown; return true;
        case 11: case 12: case 13: case 14: case 15:
            key = keys::function(parameter - 10); return true;
        // The numbering leaves out 16, so the offset grows by one: 15 is F5 and 17 is F6.
        case 17: case 18: case 19: case 20: case 21:
            key = keys::function(parameter - 11); return true;
        default: return false;
    }
}

bool ss3Key(std::uint8_t final, Key& key) {
    if (final == 'M') {
        key = keys::enter;   // keypad Enter
        return true;
    }
    return commonFinalKey(final, key);
}

}  // namespace

Key keyForCharacter(std::uint8_t c) {
    switch (c) {
        case 8: case 127: return keys::backspace;
        case 9: return keys::tab;
        case 10: case 13: return keys::enter;
        case 27: return keys::escape;
        case 0: return Key{0, 0x03};
        case 0x1C: return Key{0x1C, 0x2B};
        case 0x1D: return Key{0x1D, 0x1B};
        case 0x1E: return Key{0x1E, 0x07};
        case 0x1F: return Key{0x1F, 0x0C};
        default: break;
    }
    // Control codes with keys of their own have returned above; the rest are Ctrl letters, so 3
    // becomes the key of 'c', scan code 0x2E.
    if (c < 27) return Key{c, asciiScan(static_cast<std::uint8_t>('a' + c - 1))};
    if (c < 127) return Key{c, asciiScan(c)};
    return Key{c, 0};
}

void KeyDecoder::feed(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) pending.push_back(static_cast<std::uint8_t>(bytes[i]));
}

bool KeyDecoder::next(Key& key, bool settled) {
    while (!pending.empty()) {
        std::size_t used = 0;
        const Result result = decode(key, used, settled);
        if (result == Result::incomplete) return false;
        // Any result but incomplete must come with used at 1 or more, or the loop would meet the
        // same bytes again without end.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
        if (result == Result::key) return true;
    }
    return false;
}

KeyDecoder::Result KeyDecoder::decode(Key& key, std::size_t& used, bool settled) const {
    const std::uint8_t first = pending[0];
    if (first == 0x1B) return decodeEscape(key, used, settled);
    if (first >= 0x80) return decodeUtf8(key, used, settled);
    used = 1;
    // A CR LF pair (text piped in from a DOS file) is one Enter.
    if (first == 13 && pending.size() > 1 && pending[1] == 10) used = 2;
    key = keyForCharacter(first);
    return Result::key;
}

KeyDecoder::Result KeyDecoder::decodeEscape(Key& key, std::size_t& used, bool settled) const {
    const std::size_t size = pending.size();
    if (size == 1) {
        if (!settled) return Result::incomplete;
        key = keys::escape;
        used = 1;
        return Result::key;
    }
    const std::uint8_t second = pending[1];
    if (second == '[') {
        // Linux console F1-F5: ESC [ [ A .. ESC [ [ E.
        if (size >= 3 && pending[2] == '[') {
            if (size < 4) {
                if (!settled) return Result::incomplete;
                used = size;
                return Result::skip;
            }
            used = 4;
            const std::uint8_t final = pending[3];
            if (final >= 'A' && final <= 'E') {
                key = keys::function(final - 'A' + 1);
                return Result::key;
            }
            return Result::skip;
        }
        // Only the first parameter counts (the modifier after ';' is ignored).
        int parameter = -1;
        bool firstDone = false;
        std::size_t i = 2;
        while (i < size && isParameter(pending[i])) {
            const std::uint8_t b = pending[i];
            // The limit keeps a long run of digits from overflowing: the value never exceeds 9999.
            // In ESC [ 1 ; 5 C the ';' closes the first parameter at 1, the 5 is passed over and
            // the final C gives the right arrow.
            if (b >= '0' && b <= '9' && !firstDone && parameter < 1000)
                parameter = (parameter < 0 ? 0 : parameter * 10) + (b - '0');
            else
                firstDone = true;
            ++i;
        }
        while (i < size && isIntermediate(pending[i])) ++i;
        if (i == size) {
            if (!settled) return Result::incomplete;
            used = size;
            return Result::skip;
        }
        if (!isFinal(pending[i])) {
            // Not a sequence after all: drop the introducer, decode the rest anew.
            used = i;
            // The byte at i stays pending: in ESC [ 5 ESC the first three bytes go and the second
            // ESC starts afresh.
            return Result::skip;
        }
        used = i + 1;
        return csiKey(pending[i], parameter, key) ? Result::key : Result::skip;
    }
    if (second == 'O') {
        std::size_t i = 2;
        while (i < size && pending[i] >= '0' && pending[i] <= '9') ++i;   // modifier digits
        if (i == size) {
            if (!settled) return Result::incomplete;
            used = size;
            return Result::skip;
        }
        // The byte after the digits is consumed even when it names no key; the CSI branch keeps a
        // byte that is not a final one.
        used = i + 1;
        return ss3Key(pending[i], key) ? Result::key : Result::skip;
    }
    // Esc followed by anything else (Alt+key, Esc Esc): the Esc key on its own.
    key = keys::escape;
    // Only the Esc is consumed, so Alt+x comes out as two keys, Esc and then x.
    used = 1;
    return Result::key;
}

KeyDecoder::Result KeyDecoder::decodeUtf8(Key& key, std::size_t& used, bool settled) const {
    const std::uint8_t lead = pending[0];
    std::size_t length = 0;
    char32_t value = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 lie beyond Unicode;
    // these and stray continuation bytes are skipped one at a time.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        used = 1;
        return Result::skip;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= pending.size()) {
            if (!settled) return Result::incomplete;
            used = pending.size();
            return Result::skip;
        }
        const std::uint8_t b = pending[i];
        if ((b & 0xC0) != 0x80) {
            // The byte that broke the character is kept, since it may be a key itself: after a
            // lone 0xC3 an 'a' still arrives.
            used = i;
            return Result::skip;
        }
        value = (value << 6) | (b & 0x3F);
    }
    used = length;
    // The bytes 0xC3 0xA9 give 3 * 64 + 0x29 = 0xE9, an e with acute accent, which is 0x82 in the
    // code page and so gets scan code 0. Results below 128 go through keyForCharacter() to get a
    // scan code.
    const int cp437 = unicodeToCp437(value);
    if (cp437 < 0) return Result::skip;
    key = cp437 < 128 ? keyForCharacter(static_cast<std::uint8_t>(cp437)) : Key{static_cast<std::uint8_t>(cp437), 0};
    return Result::key;
}

// Since settled is true on each pass, nothing stays behind at the end of the string: a final lone
// Esc becomes a key, while a cut-off sequence or UTF-8 character is dropped.
std::deque<Key> decodeKeys(const std::string& bytes) {
    KeyDecoder decoder;
    decoder.feed(bytes);
    std::deque<Key> out;
    Key key{};
    while (decoder.next(key, true)) out.push_back(key);
    return out;
}

}  // namespace terminal
