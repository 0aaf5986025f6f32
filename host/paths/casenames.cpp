#include "host/paths/internal/casenames.h"

namespace hostpaths {
namespace detail {

// The first spelling in byte order among those of `name` that `names` holds; empty for none.
std::string firstSpelling(const Names& names, const std::string& name) {
    auto range = names.equal_range(name);
    std::string first;
    for (auto it = range.first; it != range.second; ++it)
        if (first.empty() || *it < first) first = *it;
    return first;
}

// The exact spelling of `name` when `names` holds it, else its first spelling in byte order;
// empty for none.
std::string spellingOf(const Names& names, const std::string& name) {
    std::string spelling;
    auto range = names.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        if (*it == name) return name;
        if (spelling.empty() || *it < spelling) spelling = *it;
    }
    return spelling;
}

// Adds or removes one exact spelling; the change in the number of names held.
long addName(Names& names, const std::string& name) {
    auto range = names.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        if (*it == name) return 0;
    names.insert(name);
    return 1;
}
long removeName(Names& names, const std::string& name) {
    auto range = names.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        if (*it == name) {
            names.erase(it);
            return -1;
        }
    }
    return 0;
}

}  // namespace detail
}  // namespace hostpaths
