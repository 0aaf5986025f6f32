/*
 * Reads and writes fields that may hold either a flag or a number by branching on the type letter,
 * with one shared character test deciding truth.
 */
#include "database/numberfield.h"

#include "host/rwkit/ascii.h"

bool isTrueFlag(char c) {
    c = upperAscii(c);
    return c == 'Y' || c == 'T';
}

bool readFlag(DataField& field) { return isTrueFlag(field.toChar()); }

long readNumber(DataField& field) {
    if (field.type() == 'L') return readFlag(field) ? 1 : 0;
    return field.toLong();
}

void writeNumber(DataField& field, long value) {
    if (field.type() == 'L') {
        field.assignBytes(value != 0 ? "Y" : "N", 1);
        return;
    }
    field.assignLong(value);
}
