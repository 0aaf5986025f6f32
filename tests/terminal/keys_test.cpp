// Key decoding: the bytes xterm and the Linux console send for every key the program acts on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/cp437.h"
#include "host/terminal/keys.h"

using terminal::Key;
using terminal::KeyDecoder;
namespace keys = terminal::keys;

namespace {

// Copies through the iterators of the decodeKeys result, so the tests get a plain vector whatever
// container that function returns.
std::vector<Key> decode(const std::string& bytes) {
    const auto decoded = terminal::decodeKeys(bytes);
    return {decoded.begin(), decoded.end()};
}

// Turns keys into text so that two lists compare as strings and a failed check prints readable
// codes: {'a', 0x1E} becomes "(61,1E)". An empty list gives an empty string.
std::string show(const std::vector<Key>& list) {
    std::string out;
    char buffer[16];
    for (const Key& k : list) {
        std::snprintf(buffer, sizeof buffer, "(%02X,%02X)", k.character, k.scan);
        out += buffer;
    }
    return out;
}

// The bytes come from string literals, which end at the first zero byte, so a case cannot hold a
// NUL in its input.
struct Case {
    const char* what;
    std::string bytes;
    Key key;
};

}  // namespace

// Several spellings lead to one key: Up is expected from ESC [ A, from ESC O A, and from ESC [ 1 ;
// 5 A, where the modifier is ignored.
TEST(KeyDecoding, EveryKeyFromXtermAndLinuxConsole) {
    const Case cases[] = {
        {"printable a", "a", {'a', 0x1E}},
        {"printable A", "A", {'A', 0x1E}},
        {"digit 1", "1", {'1', 0x02}},
        {"blank", " ", {' ', 0x39}},
        {"minus", "-", {'-', 0x0C}},
        {"point", ".", {'.', 0x34}},
        {"Enter CR", "\r", keys::enter},
        {"Enter LF", "\n", keys::enter},
        {"Backspace ^H", "\x08", keys::backspace},
        {"Backspace DEL", "\x7f", keys::backspace},
        {"Tab", "\t", keys::tab},
        {"Ctrl-Y", "\x19", {25, 0x15}},
        {"Ctrl-A", "\x01", {1, 0x1E}},
        {"Up xterm", "\x1b[A", keys::up},
        {"Down xterm", "\x1b[B", keys::down},
        {"Right xterm", "\x1b[C", keys::right},
        {"Left xterm", "\x1b[D", keys::left},
        {"Up application mode", "\x1bOA", keys::up},
        {"Down application mode", "\x1bOB", keys::down},
        {"Right application mode", "\x1bOC", keys::right},
        {"Left application mode", "\x1bOD", keys::left},
        {"Ctrl-Up xterm", "\x1b[1;5A", keys::up},
        {"Home xterm", "\x1b[H", keys::home},
        {"End xterm", "\x1b[F", keys::end},
        {"Home xterm application", "\x1bOH", keys::home},
        {"End xterm application", "\x1bOF", keys::end},
        {"Home console", "\x1b[1~", keys::home},
        {"End console", "\x1b[4~", keys::end},
        {"Home rxvt", "\x1b[7~", keys::home},
        {"End rxvt", "\x1b[8~", keys::end},
        {"PgUp", "\x1b[5~", keys::pageUp},
        {"PgDn", "\x1b[6~", keys::pageDown},
        {"Ins", "\x1b[2~", keys::insert},
        {"Del", "\x1b[3~", keys::del},
        {"Del with modifier", "\x1b[3;2~", keys::del},
        {"F1 xterm", "\x1bOP", keys::function(1)},
        {"F2 xterm", "\x1bOQ", keys::function(2)},
        {"F3 xterm", "\x1bOR", keys::function(3)},
        {"F4 xterm", "\x1bOS", keys::function(4)},
        {"F1 console", "\x1b[[A", keys::function(1)},
        {"F2 console", "\x1b[[B", keys::function(2)},
        {"F3 console", "\x1b[[C", keys::function(3)},
        {"F4 console", "\x1b[[D", keys::function(4)},
        {"F5 console", "\x1b[[E", keys::function(5)},
        {"F1 vt220", "\x1b[11~", keys::function(1)},
        {"F5 xterm", "\x1b[15~", keys::function(5)},
        {"F6", "\x1b[17~", keys::function(6)},
        {"F7", "\x1b[18~", keys::function(7)},
        {"F8", "\x1b[19~", keys::function(8)},
        {"F9", "\x1b[20~", keys::function(9)},
        {"F10", "\x1b[21~", keys::function(10)},
        {"Esc alone", "\x1b", keys::escape},
        {"UTF-8 e acute", "\xc3\xa9", {0x82, 0}},
        {"UTF-8 light shade", "\xe2\x96\x91", {0xB0, 0}},
        {"UTF-8 u umlaut", "\xc3\xbc", {0x81, 0}},
    };
    // Whole lists are compared, not just the first key. If "\x1b[3;2~" were cut short at the
    // semicolon, the leftover bytes would show up as extra keys and fail the case.
    for (const Case& c : cases) {
        EXPECT_EQ(show(decode(c.bytes)), show({c.key})) << c.what;
    }
    // The table compares against keys::function itself, so a wrong base there could go unnoticed.
    // These two lines pin the scan codes: F1 is 0x3B and F10 is 0x3B + 9 = 0x44.
    EXPECT_EQ(keys::function(1), (Key{0, 0x3B}));
    EXPECT_EQ(keys::function(10), (Key{0, 0x44}));
}

TEST(KeyDecoding, SequencesInARowAndOddInput) {
    // The final letter B closes the second sequence, so x must come out as a typed key and not be
    // swallowed.
    EXPECT_EQ(show(decode("\x1b[A\x1b[Bx")), show({keys::up, keys::down, {'x', 0x2D}}));
    // A CR LF pair is one Enter, two CRs are two.
    EXPECT_EQ(show(decode("\r\n")), show({keys::enter}));
    EXPECT_EQ(show(decode("\r\r")), show({keys::enter, keys::enter}));
    // Esc followed by a letter (Alt+letter) is Esc, then the letter.
    EXPECT_EQ(show(decode("\x1bq")), show({keys::escape, {'q', 0x10}}));
    // The first Esc is released by the second one, and the second by the end of the string, which
    // decodeKeys treats as settled input.
    EXPECT_EQ(show(decode("\x1b\x1b")), show({keys::escape, keys::escape}));
    // Sequences of no key and characters outside the code page are dropped.
    EXPECT_EQ(show(decode("\x1b[200~z")), show({{'z', 0x2C}}));
    // All three bytes have to be consumed as one character; a decoder that skipped only the first
    // would meet two stray continuation bytes before z.
    EXPECT_EQ(show(decode("\xe2\x82\xacz")), show({{'z', 0x2C}}));   // euro sign
    // 0xFF cannot begin a UTF-8 character, so it is dropped alone and decoding resumes at the very
    // next byte.
    EXPECT_EQ(show(decode("\xffz")), show({{'z', 0x2C}}));
    // The sequence runs up to its final letter c. Stopping at the question mark would deliver
    // "1;2c" as if it had been typed.
    EXPECT_EQ(show(decode("\x1b[?1;2cz")), show({{'z', 0x2C}}));
}

// One decoder serves all the steps, so each step has to leave it empty for the next. The second
// argument of next says whether the input has settled: false keeps an ambiguous beginning back,
// true forces a decision.
TEST(KeyDecoding, HeldBackUntilCompleteOrSettled) {
    KeyDecoder decoder;
    Key key{};
    // An arrow arriving byte by byte gives one key once complete.
    decoder.feed("\x1b");
    // A single ESC may be the key or the start of a sequence, so no key is given yet and waiting()
    // reports the held byte.
    EXPECT_FALSE(decoder.next(key, false));
    EXPECT_TRUE(decoder.waiting());
    decoder.feed("[");
    EXPECT_FALSE(decoder.next(key, false));
    decoder.feed("A");
    ASSERT_TRUE(decoder.next(key, false));
    EXPECT_EQ(key, keys::up);
    EXPECT_FALSE(decoder.waiting());

    // A lone Esc becomes the Esc key when the input has settled (escape delay over).
    decoder.feed("\x1b");
    EXPECT_FALSE(decoder.next(key, false));
    // Nothing was fed since the last call; only the flag changed. The refused call must therefore
    // have kept the byte.
    ASSERT_TRUE(decoder.next(key, true));
    EXPECT_EQ(key, keys::escape);

    // Half a UTF-8 character waits for its second byte.
    decoder.feed("\xc3");
    // C3 A4 together encode U+00E4, which is byte 0x84 in the code page. Such characters carry
    // scan code 0.
    EXPECT_FALSE(decoder.next(key, false));
    decoder.feed("\xa4");
    ASSERT_TRUE(decoder.next(key, false));
    EXPECT_EQ(key, (Key{0x84, 0}));

    // An unfinished sequence that settles is dropped, not delivered as keys.
    decoder.feed("\x1b[1");
    // ESC [ 1 is the beginning of Home as well as of several function keys. Once settled it yields
    // no key, and its bytes must be gone, or they would spoil the next sequence fed.
    EXPECT_FALSE(decoder.next(key, true));
    EXPECT_FALSE(decoder.waiting());
}

TEST(CodePage437, GlyphsBothWays) {
    EXPECT_EQ(terminal::cp437ToUnicode(176), U'\u2591');
    EXPECT_EQ(terminal::cp437ToUnicode(0xC9), U'\u2554');
    EXPECT_EQ(terminal::cp437ToUnicode(0x82), U'\u00E9');
    // Byte 0 shows as a blank, so it has no way back: a blank converts to 32. The round trip below
    // therefore starts at 32.
    EXPECT_EQ(terminal::cp437ToUnicode(0), U' ');
    EXPECT_EQ(terminal::cp437ToUnicode(1), U'\u263A');
    EXPECT_EQ(terminal::cp437ToUnicode('A'), U'A');
    // The round trip also proves that these bytes have distinct glyphs, since a shared glyph would
    // come back as the wrong byte. The counter is an int because an 8-bit one would wrap from 255
    // to 0 and loop for ever.
    for (int byte = 32; byte < 256; ++byte) {
        if (byte == 127) continue;
        EXPECT_EQ(terminal::unicodeToCp437(terminal::cp437ToUnicode(static_cast<std::uint8_t>(byte))), byte) << byte;
    }
    EXPECT_EQ(terminal::unicodeToCp437(U'\u20AC'), -1);
    // The length counts code page bytes. 0xB0 grows to three UTF-8 bytes, while the newline passes
    // through as a control and is not replaced by a glyph.
    EXPECT_EQ(terminal::cp437TextToUtf8("a\xb0\n", 3), "a\xe2\x96\x91\n");
}
