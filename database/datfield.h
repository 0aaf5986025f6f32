#pragma once
// Typed access to one field of the current record of an open table: DataField for the
// data fields (types C, D, L, N), MemoField for memo fields. An accessor writes into the
// engine's record buffer only; the engine writes the record when the table moves to another
// record, is flushed or is closed.
//
// Dates are stored as CCYYMMDD and read as "MM/DD/YY" text. A "MM/DD/YY" text stores the
// years 80 to 99 as 19YY and 00 to 79 as 20YY (DOS file dates begin in 1980).
//
// Conversions by the field's type letter (as the engine reports it; 'F' reads as 'N'):
//   'C'  text, stored left-aligned and blank-padded;
//   'D'  eight digits CCYYMMDD, read as "MM/DD/YY";
//   'L'  'Y' or 'N' when written; true when the first byte, upper-cased, is 'Y' or 'T';
//   'N'  numbers right-aligned over the width ('*' over the whole width when a number does
//        not fit).
// Texts longer than a field are cut at its width without notice.
//
// A DataField is bound to a field handle; Database::field re-binds the table's own accessor,
// so a user that needs two fields of one table at the same time copies the first accessor.
#include "host/rwkit/cstring.h"
#include "host/rwkit/date.h"
#include "host/xbase/xbase.h"

// Ends the program as a failed run-time assertion does: the report on standard error, then
// "ABNORMAL TERMINATION", exit code 255.
[[noreturn]] void datfieldAssertionFailed(const char* expression, const char* file, int line);

class DataField : public Field4 {
public:
    DataField() = default;
    // Binds the other's field again, looked up by its name in its table (unbound stays unbound).
    DataField(const DataField& other);
    DataField& operator=(const DataField& other) = default;
    ~DataField() = default;

    // Stores the other field's value converted by this field's type.
    void assignFrom(const DataField& other);
    // A 'D' field takes "MM/DD/YY" (or "MM-DD-YY") as a date; every other text is assigned.
    void setText(const char* text);
    // The value as text: 'D' as "MM/DD/YY" (strip mode not applied); others stripped as the
    // mode says: 0 none, 1 leading, 2 trailing, 3 both ends of blanks.
    RWCString& getText(RWCString& result, int stripMode = 0);
    // The text left-aligned and blank-padded, cut at the width; null raises Error.
    void assign(const char* text);
    // A 'D' field as a date; any other type raises BaseError.
    RWDate toDate();
    // The byte at position i of the field; an index beyond the width ends the program.
    // (The check names the header and its line in the report.)
    char operator[](unsigned i) {
        if (!(i < length())) datfieldAssertionFailed("i < len()", "datfield.h", __LINE__);
        return data()[i];
    }
};

class MemoField : public Field4memo {
public:
    MemoField() = default;
    MemoField(const MemoField& other);
    MemoField& operator=(const MemoField& other) = default;
    ~MemoField() = default;

    // The memo becomes exactly the text; null raises Error.
    void assign(const char* text);
};
