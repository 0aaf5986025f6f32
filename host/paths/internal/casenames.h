#pragma once
// Sets of directory names compared and hashed ignoring ASCII letter case. Private to host/paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "host/rwkit/ascii.h"

namespace hostpaths {
namespace detail {

// Names compared and hashed ignoring ASCII letter case: one bucket holds every spelling of a
// name.
struct CaseHash {
    std::size_t operator()(const std::string& name) const {
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (char c : name) {
            hash ^= static_cast<unsigned char>(upperAscii(c));
            hash *= 1099511628211ull;
        }
        return static_cast<std::size_t>(hash);
    }
};
struct CaseEqual {
    bool operator()(const std::string& a, const std::string& b) const {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (upperAscii(a[i]) != upperAscii(b[i])) return false;
        return true;
    }
};
using Names = std::unordered_multiset<std::string, CaseHash, CaseEqual>;

// The first spelling in byte order among those of `name` that `names` holds; empty for none.
std::string firstSpelling(const Names& names, const std::string& name);
// The exact spelling of `name` when `names` holds it, else its first spelling in byte order.
std::string spellingOf(const Names& names, const std::string& name);
// Adds or removes one exact spelling; the change in the number of names held.
long addName(Names& names, const std::string& name);
long removeName(Names& names, const std::string& name);

}  // namespace detail
}  // namespace hostpaths
