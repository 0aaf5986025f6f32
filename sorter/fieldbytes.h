#pragma once
// Field bytes of record images looked at eight at a time: the loops over every record of a
// listing (its names for the walk, its sort keys) read short fixed-width fields.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fieldbytes {

// A byte of 0x80 for every byte of `word` that is zero, 0 for every other: exact in every byte.
inline std::uint64_t zeroBytes(std::uint64_t word) {
    const std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((word & low7) + low7) | word | low7);
}

// True when none of the n bytes (at most 16) at `bytes` is NUL.
template <std::size_t n>
inline bool lacksNul(const char* bytes) {
    static_assert(n <= 16, "two words at most");
    unsigned char field[16];
    std::memset(field, 0xFF, sizeof field);
    std::memcpy(field, bytes, n);
    std::uint64_t word[2];
    std::memcpy(word, field, sizeof word);
    return (zeroBytes(word[0]) | zeroBytes(word[1])) == 0;
}

}  // namespace fieldbytes
