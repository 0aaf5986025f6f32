/*
 * Folds a name into one upper-case comparison key.
 */
#include "sorter/filekey.h"

std::string fileKey(const RWCString& name) {
    std::string key(toUpper(name).data());
    // "A.B." keeps its final dot; "." becomes empty.
    if (!key.empty() && key.back() == '.' && key.find('.') == key.size() - 1) key.pop_back();
    return key;
}
