#pragma once
// RWCString: a counted byte string. The bytes are code page 437 text: comparisons and
// searches treat every byte as unsigned (0-255), and case folding touches only the ASCII
// letters a-z / A-Z, so box-drawing and accented characters never change or sign-extend.
//
// Positions count from 0. Operations that take a position raise RWBoundsErr when it lies
// outside the string. A search that finds nothing returns RW_NPOS.
#include <cstddef>
#include <iosfwd>
#include <string>

#include "host/rwkit/rwxmsg.h"

constexpr size_t RW_NPOS = static_cast<size_t>(-1);

class RWCString;

// A window onto part of an RWCString, as returned by operator()(start, len) and strip().
// It converts to an RWCString (a copy), and assigning to it replaces that part of the
// string it refers to. It is valid only while that string lives and is not otherwise
// changed. A null substring (a failed match) has start RW_NPOS and length 0.
class RWCSubString {
public:
    RWCSubString(const RWCSubString&) = default;

    RWCSubString& operator=(const char* text);
    RWCSubString& operator=(const RWCString& text);
    RWCSubString& operator=(const RWCSubString& text);

    size_t length() const { return len; }
    size_t start() const { return begin; }
    bool isNull() const { return begin == RW_NPOS; }
    // Pointer to the first byte of the window inside the string (NOT terminated at the end of the window).
    const char* startData() const;

    char& operator[](size_t i);
    char operator[](size_t i) const;
    char& operator()(size_t i);
    char operator()(size_t i) const;

    void toUpper();
    void toLower();

    // The window's bytes as an independent copy.
    std::string str() const;

private:
    friend class RWCString;
    RWCSubString(RWCString* owner, size_t begin, size_t len);
    // The window's bytes := copy, a text independent of the owner.
    RWCSubString& replaceWith(const std::string& copy);
    RWCString* owner;
    size_t begin;
    size_t len;
};

class RWCString {
public:
    enum caseCompare { exact, ignoreCase };
    enum stripType { leading = 1, trailing = 2, both = 3 };

    RWCString();
    RWCString(const char* text);              // null pointer gives the empty string
    RWCString(const char* text, size_t n);    // exactly n bytes (may include NULs)
    RWCString(char c, size_t count = 1);      // count copies of c
    RWCString(const RWCSubString& sub);
    explicit RWCString(const std::string& text);
    explicit RWCString(std::string&& text);
    RWCString(const RWCString&) = default;
    RWCString(RWCString&&) noexcept = default;
    RWCString& operator=(const RWCString&) = default;
    RWCString& operator=(RWCString&&) noexcept = default;
    RWCString& operator=(const char* text);
    RWCString& operator=(const RWCSubString& sub);
    RWCString& operator=(char c);
    ~RWCString() = default;

    // Terminated by a NUL; valid until the string changes.
    const char* data() const { return bytes.c_str(); }
    operator const char*() const { return bytes.c_str(); }
    size_t length() const { return bytes.size(); }
    bool isNull() const { return bytes.empty(); }
    size_t capacity() const { return bytes.capacity(); }
    const std::string& str() const { return bytes; }

    // Single bytes, bounds-checked (RWBoundsErr).
    char& operator[](size_t i);
    char operator[](size_t i) const;
    char& operator()(size_t i);
    char operator()(size_t i) const;

    // Substring of len bytes from start; RWBoundsErr when it does not lie inside the string.
    RWCSubString operator()(size_t start, size_t len);
    const RWCSubString operator()(size_t start, size_t len) const;
    // The first match of the pattern as a substring (null when absent).
    RWCSubString subString(const char* pattern, size_t start = 0, caseCompare cmp = exact);
    const RWCSubString subString(const char* pattern, size_t start = 0, caseCompare cmp = exact) const;

    RWCString& append(const char* text);
    RWCString& append(const char* text, size_t n);
    RWCString& append(const RWCString& text);
    RWCString& append(const RWCString& text, size_t n);
    RWCString& append(char c, size_t count = 1);
    RWCString& prepend(const char* text);
    RWCString& prepend(const char* text, size_t n);
    RWCString& prepend(const RWCString& text);
    RWCString& prepend(char c, size_t count = 1);
    RWCString& operator+=(const char* text) { return append(text); }
    RWCString& operator+=(const RWCString& text) { return append(text); }
    RWCString& operator+=(char c) { return append(c); }

    // <0, 0, >0 like strcmp, on unsigned bytes; ignoreCase folds only ASCII letters.
    int compareTo(const char* text, caseCompare cmp = exact) const;
    int compareTo(const RWCString& text, caseCompare cmp = exact) const;

    // Position of the first match at or after start, or RW_NPOS.
    size_t index(const char* pattern, size_t start = 0, caseCompare cmp = exact) const;
    size_t index(const RWCString& pattern, size_t start = 0, caseCompare cmp = exact) const;
    size_t index(const char* pattern, size_t patternLength, size_t start, caseCompare cmp) const;
    bool contains(const char* pattern, caseCompare cmp = exact) const;
    bool contains(const RWCString& pattern, caseCompare cmp = exact) const;
    // Position of the first / last occurrence of c, or RW_NPOS.
    size_t first(char c) const;
    size_t last(char c) const;

    // The string without the given character (a blank by default) at the chosen end(s).
    RWCSubString strip(stripType where = trailing, char c = ' ');
    const RWCSubString strip(stripType where = trailing, char c = ' ') const;

    // In place; only ASCII letters change.
    void toUpper();
    void toLower();

    // Editing in place; each returns the string itself.
    RWCString& remove(size_t pos);                 // from pos to the end
    RWCString& remove(size_t pos, size_t n);
    RWCString& insert(size_t pos, const char* text);
    RWCString& insert(size_t pos, const RWCString& text);
    RWCString& replace(size_t pos, size_t n, const char* text);
    RWCString& replace(size_t pos, size_t n, const RWCString& text);
    // Cut to n bytes, or padded with blanks up to n.
    void resize(size_t n);

    // Reads up to the next '\n' (not stored); a trailing '\r' is kept. With skipWhite,
    // leading white space (blank lines included) is skipped first.
    std::istream& readLine(std::istream& in, bool skipWhite = true);

private:
    friend class RWCSubString;
    std::string bytes;
};

RWCString toUpper(const RWCString& text);
RWCString toLower(const RWCString& text);

RWCString operator+(const RWCString& a, const RWCString& b);
RWCString operator+(const RWCString& a, const char* b);
RWCString operator+(const char* a, const RWCString& b);
RWCString operator+(const RWCString& a, char b);
RWCString operator+(char a, const RWCString& b);

bool operator==(const RWCString& a, const RWCString& b);
bool operator==(const RWCString& a, const char* b);
bool operator==(const char* a, const RWCString& b);
bool operator!=(const RWCString& a, const RWCString& b);
bool operator!=(const RWCString& a, const char* b);
bool operator!=(const char* a, const RWCString& b);
bool operator<(const RWCString& a, const RWCString& b);
bool operator<(const RWCString& a, const char* b);
bool operator<(const char* a, const RWCString& b);
bool operator>(const RWCString& a, const RWCString& b);
bool operator>(const RWCString& a, const char* b);
bool operator>(const char* a, const RWCString& b);
bool operator<=(const RWCString& a, const RWCString& b);
bool operator<=(const RWCString& a, const char* b);
bool operator<=(const char* a, const RWCString& b);
bool operator>=(const RWCString& a, const RWCString& b);
bool operator>=(const RWCString& a, const char* b);
bool operator>=(const char* a, const RWCString& b);

bool operator==(const RWCSubString& a, const char* b);
bool operator==(const char* a, const RWCSubString& b);
bool operator==(const RWCSubString& a, const RWCString& b);
bool operator==(const RWCString& a, const RWCSubString& b);
bool operator==(const RWCSubString& a, const RWCSubString& b);
bool operator!=(const RWCSubString& a, const char* b);
bool operator!=(const char* a, const RWCSubString& b);
bool operator!=(const RWCSubString& a, const RWCString& b);
bool operator!=(const RWCString& a, const RWCSubString& b);
bool operator!=(const RWCSubString& a, const RWCSubString& b);

std::ostream& operator<<(std::ostream& out, const RWCString& text);
std::ostream& operator<<(std::ostream& out, const RWCSubString& text);
// Reads one white-space delimited word.
std::istream& operator>>(std::istream& in, RWCString& text);
