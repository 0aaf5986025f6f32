// What an open table tells of itself: its fields by name or number, its names, its version and
// index flag; tags are not kept.
#include <cctype>
#include <string>

#include "host/xbase/internal/engine.h"

namespace {

// A letter of a field name as the stored names have it (upper case); plain ASCII without a
// call into the locale.
inline unsigned char upperOf(unsigned char c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
    return static_cast<unsigned char>(std::toupper(c));
}

// True when the name given is the stored one (which is upper case, with neither blanks at its
// end nor NULs), compared in place: its letters in any case, blanks at its end ignored.
bool sameName(const std::string& stored, const char* name) {
    size_t k = 0;
    for (; k < stored.size(); ++k)
        if (upperOf(static_cast<unsigned char>(name[k])) != static_cast<unsigned char>(stored[k])) return false;
    while (name[k] == ' ') ++k;
    return name[k] == '\0';
}

}  // namespace

int d4fieldNumber(DATA4* d, const char* name) {
    if (!d || !name) return -1;
    for (size_t i = 0; i < d->fields.size(); ++i)
        if (sameName(d->fields[i].layout.name, name)) return static_cast<int>(i) + 1;
    return -1;
}

FIELD4* d4field(DATA4* d, const char* name) {
    if (!d) return nullptr;
    int j = d4fieldNumber(d, name);
    if (j > 0) return &d->fields[size_t(j) - 1];
    if (d->code->errFieldName) error4describe(d->code, e4fieldName, 0, name ? name : "", nullptr, nullptr);
    return nullptr;
}

FIELD4* d4fieldJ(DATA4* d, int j) {
    if (!d || j < 1 || j > static_cast<int>(d->fields.size())) return nullptr;
    return &d->fields[size_t(j) - 1];
}

int d4numFields(DATA4* d) { return d ? static_cast<int>(d->fields.size()) : 0; }
const char* d4fileName(DATA4* d) { return d ? d->dosName.c_str() : nullptr; }
const char* d4hostFileName(DATA4* d) { return d ? d->hostPath.c_str() : nullptr; }
CODE4* d4code(DATA4* d) { return d ? d->code : nullptr; }
int d4version(DATA4* d) { return d ? d->layout.version : 0; }
int d4productionIndex(DATA4* d) { return d && (d->layout.flags & 0x01) ? 1 : 0; }

TAG4* d4tag(DATA4* d, const char* name) {
    if (d && d->code->errTagName) error4describe(d->code, e4notSupported, 0, "Tag Name:", name ? name : "", nullptr);
    return nullptr;
}

void d4tagSelect(DATA4*, TAG4*) {}
