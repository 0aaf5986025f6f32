#pragma once
// Keys as the PC BIOS reports them, and the decoder that turns the bytes a terminal sends
// (UTF-8 text, control characters, the escape sequences of xterm and the Linux console) into
// them.
#include <cstdint>
#include <deque>
#include <string>

namespace terminal {

// Character and scan code. Extended keys have character 0 (function keys) or 0xE0 (the grey
// cursor block); text typed as UTF-8 has the code page 437 byte and, for ASCII, the scan code
// of its key on a US keyboard.
struct Key {
    std::uint8_t character;
    std::uint8_t scan;
    bool operator==(const Key& other) const { return character == other.character && scan == other.scan; }
    bool operator!=(const Key& other) const { return !(*this == other); }
};

namespace keys {
constexpr Key escape{0x1B, 0x01};
constexpr Key enter{0x0D, 0x1C};
constexpr Key backspace{0x08, 0x0E};
constexpr Key tab{0x09, 0x0F};
constexpr Key up{0xE0, 0x48};
constexpr Key down{0xE0, 0x50};
constexpr Key left{0xE0, 0x4B};
constexpr Key right{0xE0, 0x4D};
constexpr Key home{0xE0, 0x47};
constexpr Key end{0xE0, 0x4F};
constexpr Key pageUp{0xE0, 0x49};
constexpr Key pageDown{0xE0, 0x51};
constexpr Key insert{0xE0, 0x52};
constexpr Key del{0xE0, 0x53};
// F1 to F10: character 0, scan codes 0x3B to 0x44.
constexpr Key function(int number) { return Key{0, static_cast<std::uint8_t>(0x3A + number)}; }
}  // namespace keys

// The key of one code page 437 byte typed on its own: Enter for 13, Backspace for 8, Ctrl
// letters with their letter's scan code, ASCII with its key's scan code, other bytes with scan 0.
Key keyForCharacter(std::uint8_t character);

// Feed it bytes as they arrive; take keys out. A byte sequence that may still grow into an
// escape sequence or a UTF-8 character is held back until more bytes come or the caller
// declares the input settled (after the escape delay): then a lone Esc is the Esc key.
class KeyDecoder {
public:
    void feed(const char* bytes, std::size_t count);
    void feed(const std::string& bytes) { feed(bytes.data(), bytes.size()); }
    // The next complete key. With settled, held-back bytes are decoded as they are.
    bool next(Key& key, bool settled);
    // Bytes held back that may be the start of a longer sequence.
    bool waiting() const { return !pending.empty(); }
    void clear() { pending.clear(); }

private:
    enum class Result { key, skip, incomplete };
    Result decode(Key& key, std::size_t& used, bool settled) const;
    Result decodeEscape(Key& key, std::size_t& used, bool settled) const;
    Result decodeUtf8(Key& key, std::size_t& used, bool settled) const;

    std::deque<std::uint8_t> pending;
};

// All keys of a byte string, the input settled at its end.
std::deque<Key> decodeKeys(const std::string& bytes);

}  // namespace terminal
