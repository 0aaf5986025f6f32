#pragma once
// Copies records from one open table into another, also when the two have different layouts.
//
// When both tables have one layout (the same fields, names, types, widths and decimals, in
// the same order) the record image is copied byte for byte. Otherwise each field of the
// target takes the value of the source's field of the same name, converted where the types
// allow it; a target field that the source lacks is left blank. A value that the target
// field cannot hold (a text longer than its width, a number too wide for it, a type it
// cannot take) raises Error naming the target table and the field, before anything of the
// record is changed, so that no value is ever cut or garbled.
//
// Memo texts are copied into the target's own memo file in both cases: the block numbers of
// the source point into the source's memo file and mean nothing in the target's.
#include <vector>

#include "database/database.h"

class RecordCopier {
public:
    // Both tables open; they stay the caller's.
    RecordCopier(Database& from, Database& to);

    bool sameLayout() const { return same; }
    // The source's current record over the target's current record, deletion flag included;
    // the target's record is marked changed (the engine writes it when the table moves on).
    void copyCurrent();
    // Raises what copyCurrent would raise for the source's current record, changing nothing.
    void checkCurrent();

private:
    struct Pair {
        FIELD4* to;
        FIELD4* from;  // null: the source has no field of that name
    };
    void copyImage();
    void copyByName();
    // Raises when the source's value of the pair cannot be stored in the target field.
    void check(const Pair& pair);
    RWCString memoText(FIELD4* field);

    Database& source;
    Database& target;
    bool same;
    std::vector<Pair> pairs;  // of the memo fields alone when the layouts are one
};
