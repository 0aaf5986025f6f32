/*
 * Lets callers treat logical and other fields alike as numbers; a logical field keeps only zero or
 * not, so 5 reads back as 1.
 */
#include "sorter/numberfield.h"

bool readFlag(DataField& field) {
    char c = field.toChar();
    return c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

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
