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
    // The bytes past the n are all ones: never NUL.
    std::uint64_t low = ~0ull, high = ~0ull;
    std::memcpy(&low, bytes, n < 8 ? n : 8);
    if (n > 8) std::memcpy(&high, bytes + 8, n > 8 ? n - 8 : 0);
    return (zeroBytes(low) | zeroBytes(high)) == 0;
}

}  // namespace fieldbytes
