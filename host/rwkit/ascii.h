#pragma once
// ASCII letter case, as DOS names and the tables' texts are compared: only the letters 'a'
// to 'z' and 'A' to 'Z' change; every other byte (the code page 437 letters above 127 among
// them) stays as it is, whatever the locale.
#include <string>

constexpr char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with its ASCII letters in upper case.
inline std::string upperAscii(std::string text) {
    for (char& c : text) c = upperAscii(c);
    return text;
}
