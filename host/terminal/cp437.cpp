/*
 * Converts between code page 437 bytes and Unicode, and writes Unicode out as UTF-8. The two glyph
 * arrays are the source data: the forward lookup joins them with plain ASCII into one 256-entry
 * table, while the reverse lookup searches a sorted copy of the upper array. Both derived tables
 * are built on first use and only read afterwards. Whole texts go through the forward lookup only
 * for bytes from 128 up.
 */
#include "host/terminal/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace terminal {
namespace {

constexpr char32_t lowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Position i stands for byte 128 + i, so the order matters: 0x00E9 at index 2 makes it byte 130.
// Both lookup directions derive from this array.
constexpr char32_t highGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// (Unicode, byte) for the bytes 128-255, sorted by Unicode for the reverse lookup.
using ReverseTable = std::array<std::pair<char32_t, std::uint8_t>, 128>;

// A function-local static is initialised once, even when several threads make the first call, and
// the returned reference stays good until static destruction.
const ReverseTable& reverseTable() {
    static const ReverseTable table = [] {
        ReverseTable t{};
        for (int i = 0; i < 128; ++i) t[i] = {highGlyphs[i], static_cast<std::uint8_t>(128 + i)};
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t character) {
    static const std::array<char32_t, 256> glyphs = [] {
        std::array<char32_t, 256> t{};
        for (int i = 0; i < 32; ++i) t[i] = lowGlyphs[i];
        for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
        // Byte 127 lies between the ASCII loop and the upper array, so it is set by hand.
        t[127] = 0x2302;
        for (int i = 0; i < 128; ++i) t[128 + i] = highGlyphs[i];
        return t;
    }();
    return glyphs[character];
}

int unicodeToCp437(char32_t character) {
    if (character >= 32 && character < 127) return static_cast<int>(character);
    const ReverseTable& table = reverseTable();
    // Pairs compare by character first, then by byte. With byte 0 the probe sorts before any entry
    // for the same character, since stored bytes start at 128, so lower_bound lands on that entry
    // if there is one.
    auto found = std::lower_bound(table.begin(), table.end(), std::make_pair(character, std::uint8_t{0}));
    if (found != table.end() && found->first == character) return found->second;
    // Characters that the code page shows in place of others.
    switch (character) {
        case 0x03B2: return 0xE1;   // beta shares the glyph of sharp s
        case 0x00A6: return 0x7C;   // broken bar
        default: return -1;
    }
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x2502 becomes E2 94 82.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string cp437TextToUtf8(const char* text, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Where char is signed, bytes from 128 up are negative and would pass the test below
        // without this cast.
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte < 128)
            out += static_cast<char>(byte);
        else
            appendUtf8(out, cp437ToUnicode(byte));
    }
    return out;
}

}  // namespace terminal
