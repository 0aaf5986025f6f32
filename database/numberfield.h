#pragma once
// The logical rule and the number-or-logical rule of the tables.
//
// A logical value is true when its character, upper-cased, is 'Y' or 'T', and false
// otherwise; it is written 'Y' or 'N'.
//
// A field that the program treats as a number may be a logical field in some BBS tables: a
// logical field reads 1 when true and 0 otherwise, and is written 'Y' for a number other than
// 0 and 'N' for 0; any other field reads as its text converted to an integer and is written
// as the integer, right-aligned in the field.
#include "database/datfield.h"

// The logical rule on one character.
bool isTrueFlag(char c);

// A flag field of any type: true when its first character is true by the logical rule.
bool readFlag(DataField& field);

long readNumber(DataField& field);
void writeNumber(DataField& field, long value);
