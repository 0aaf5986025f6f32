// The field accessors: conversions between the record's bytes and texts, numbers and dates.
#include "database/datfield.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "database/numberfield.h"
#include "foundation/baseerror.h"

void datfieldAssertionFailed(const char* expression, const char* file, int line) {
    // Whatever the program wrote so far reaches its destination before the program ends.
    std::cout.flush();
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\nABNORMAL TERMINATION\n", expression, file, line);
    std::fflush(stderr);
    // No static destructor runs (no table is written after a failed check); only the
    // terminal is given back, with the report readable on it.
    std::quick_exit(255);
}

namespace {

// Stores a text unconverted: left-aligned and blank-padded, or cut at the width. The
// accessor is first asked to take the text's length as its width (only a memo can).
void assignText(Field4& target, const char* text) {
    target.markChanged();
    const unsigned n = static_cast<unsigned>(std::strlen(text));
    target.setLength(n);
    char* p = target.data();
    const unsigned width = target.length();
    if (!p) return;
    if (n <= width) {
        std::memset(p, ' ', width);
        std::memcpy(p, text, n);
    } else {
        std::memcpy(p, text, width);
    }
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The eight bytes CCYYMMDD of a date field; what the field does not hold counts as blanks.
void dateBytes(Field4& field, char (&bytes)[8]) {
    const char* p = field.data();
    const unsigned width = field.length();
    for (unsigned i = 0; i < 8; ++i) bytes[i] = p && i < width ? p[i] : ' ';
}

}  // namespace

DataField::DataField(const DataField& other)
    : Field4(other.field ? d4field(f4data(other.field), f4name(other.field)) : nullptr) {}

void DataField::assign(const char* text) {
    if (!text) throw Error("Tried to assign a NULL pointer to DataField");
    assignText(*this, text);
}

void DataField::setText(const char* text) {
    if (!text) throw Error("Tried to assign a NULL pointer to DataField");
    const size_t n = std::strlen(text);
    if (type() == 'D' && n > 2 && (text[2] == '/' || text[2] == '-')) {
        // "MM/DD/YY": missing characters of a short text count as blanks.
        char d[8];
        for (size_t i = 0; i < 8; ++i) d[i] = i < n ? text[i] : ' ';
        char stored[9];
        if (d[0] == ' ' && d[1] == ' ' && d[3] == ' ' && d[4] == ' ' && d[6] == ' ' && d[7] == ' ') {
            std::memset(stored, ' ', 8);   // an empty date stays empty
        } else {
            // DOS file dates begin in 1980: 80-99 are 19YY, 00-79 are 20YY.
            const bool before2000 = !(digit(d[6]) && digit(d[7])) || (d[6] - '0') * 10 + (d[7] - '0') >= 80;
            stored[0] = before2000 ? '1' : '2';
            stored[1] = before2000 ? '9' : '0';
            stored[2] = d[6];
            stored[3] = d[7];
            stored[4] = d[0];
            stored[5] = d[1];
            stored[6] = d[3];
            stored[7] = d[4];
        }
        stored[8] = '\0';
        assignText(*this, stored);
        return;
    }
    assign(text);
}

RWCString& DataField::getText(RWCString& result, int stripMode) {
    if (type() == 'D') {
        char d[8];
        dateBytes(*this, d);
        const char text[8] = {d[4], d[5], '/', d[6], d[7], '/', d[2], d[3]};
        result = RWCString(text, 8);
        return result;
    }
    // The text between the blanks that the mode strips, copied once.
    const char* text = rawText();
    size_t start = 0, end = std::strlen(text);
    if (stripMode & 1)
        while (start < end && text[start] == ' ') ++start;
    if (stripMode & 2)
        while (end > start && text[end - 1] == ' ') --end;
    result = RWCString(text + start, end - start);
    return result;
}

void DataField::assignFrom(const DataField& source) {
    DataField& other = const_cast<DataField&>(source);
    switch (type()) {
    case 'C':
    case 'D': {
        // The other's text as rawText reads it, copied first: setText may read the shared
        // buffer again, and the other may be this field itself. On the stack: a sort copies
        // fields of every entry.
        char text[257];
        const char* raw = other.rawText();
        std::size_t n = std::strlen(raw);
        std::memcpy(text, raw, n + 1);
        setText(text);
        break;
    }
    case 'L':
        assignBytes(readFlag(other) ? "Y" : "N", 1);
        break;
    case 'N':
        assignLong(readNumber(other));
        break;
    default:
        break;
    }
}

RWDate DataField::toDate() {
    if (type() != 'D') throw BaseError("Cannot convert field type to RWDate");
    char p[8];
    dateBytes(*this, p);
    auto number = [&p](int from, int count) {
        unsigned value = 0;
        for (int i = from; i < from + count; ++i) value = value * 10 + (digit(p[i]) ? unsigned(p[i] - '0') : 0u);
        return value;
    };
    return RWDate(number(6, 2), number(4, 2), number(0, 4));
}

MemoField::MemoField(const MemoField& other)
    : Field4memo(other.field ? d4field(f4data(other.field), f4name(other.field)) : nullptr) {}

void MemoField::assign(const char* text) {
    if (!text) throw Error("Tried to assign a NULL pointer to MemoField");
    assignText(*this, text);
}
