#pragma once
// RWCTokenizer: takes a string apart into tokens separated by runs of delimiter bytes
// (blank, tab, newline by default). The tokenizer keeps its own copy of the string.
#include "host/rwkit/cstring.h"

class RWCTokenizer {
public:
    explicit RWCTokenizer(const RWCString& text);

    // The next token; the empty string when none is left.
    RWCString operator()();
    RWCString operator()(const char* delimiters);

    // The part of the string not yet taken apart (from the current position, delimiters included).
    RWCString remainder() const;

private:
    RWCString text;
    size_t pos = 0;
};
