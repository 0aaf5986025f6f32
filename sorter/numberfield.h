#pragma once
// The number-or-logical rule of the BBS tables: a field that the area engine treats as a
// number may be a logical field in some BBS tables. A logical field reads 1 when its first
// character, upper-cased, is 'Y' or 'T' and 0 otherwise, and is written 'Y' for a number
// other than 0 and 'N' for 0; any other field reads as its text converted to an integer and
// is written as the integer, right-aligned in the field.
#include "database/datfield.h"

long readNumber(DataField& field);
void writeNumber(DataField& field, long value);

// A flag field of any type: true when its first character, upper-cased, is 'Y' or 'T'.
bool readFlag(DataField& field);
