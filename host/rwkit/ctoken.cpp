/*
 * Splits a string step by step: each call skips delimiters, returns the bytes up to the next one
 * and leaves pos there, so the delimiter set may change between calls.
 */
#include "host/rwkit/ctoken.h"

#include <cstring>

RWCTokenizer::RWCTokenizer(const RWCString& text) : text(text) {}

RWCString RWCTokenizer::operator()() { return (*this)(" \t\n"); }

RWCString RWCTokenizer::operator()(const char* delimiters) {
    const char* delims = delimiters ? delimiters : "";
    const std::string& s = text.str();
    // strchr also finds the terminator, so without the NUL test an embedded NUL would split
    // tokens.
    auto isDelimiter = [delims](char c) { return c != '\0' && std::strchr(delims, c) != nullptr; };
    while (pos < s.size() && isDelimiter(s[pos])) ++pos;
    size_t start = pos;
    while (pos < s.size() && !isDelimiter(s[pos])) ++pos;
    return RWCString(s.data() + start, pos - start);
}

RWCString RWCTokenizer::remainder() const {
    const std::string& s = text.str();
    return RWCString(s.data() + pos, s.size() - pos);
}
