#pragma once
// Small helpers that the files of FileArea share: the size in kilobytes, a progress line, a field bound once, and closing on the way out of a failure.
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <memory>

#include "database/database.h"
#include "database/datfield.h"
#include "foundation/baseerror.h"
#include "host/rwkit/cstring.h"

namespace areatools {

// The size in kilobytes as the listing keeps it: rounded up, 0 bytes giving 0.
inline long kilobytes(std::int64_t bytes) {
    if (bytes <= 0) return 0;
    return static_cast<long>((bytes + 1023) / 1024);
}

inline void writeLine(const RWCString& text) { std::cout << text << std::endl; }

// A field of a table's current record through an accessor of its own, bound once, for the
// loops that read a field of every record: the table's own accessor is looked up anew by
// name at each use.
inline DataField boundField(Database& table, const char* fieldName) { return DataField(table.field(fieldName)); }

// Closes each table, then lets the first failure of those closes pass on. Used on the way
// out of a failed step: a close that fails after an engine report replaces the error that
// brought us here, as every close in this layer does.
inline void closeAll(std::initializer_list<Database*> tables) {
    std::unique_ptr<Error> failure;
    for (Database* t : tables) {
        try {
            t->close();
        } catch (const Error& e) {
            if (!failure) failure = std::make_unique<Error>(e);
        }
    }
    if (failure) throw Error(*failure);
}

}  // namespace areatools
