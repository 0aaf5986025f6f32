#pragma once
// The BBS's own small tables that a new area adds a row to (the tag table, the area list),
// changed as a whole while the BBS keeps using them.
//
// A change is made in a copy beside the table (the extension "NEW"), which takes the table's
// name in one rename once it is complete on disk, so that the BBS sees the new row complete
// or not at all. The copy is taken, changed and put in place under the table's whole-file
// lock, which the BBS's writers take too: a writer waits, and then writes into the new table
// (the engine's locks follow the table's name), so nothing it writes is lost. Before the
// lock, the table's write lease (Database::takeLease) tells whether another program has it open;
// while the lease is held, nobody else can open it either. A table that another program keeps
// open is not replaced (that program would go on writing into the old file). Where the system
// cannot tell (no lease for this user or on this file system), writers that keep the table
// open and write without the lock are not protected.
#include <functional>

#include "database/database.h"
#include "host/rwkit/cstring.h"

namespace bbstable {

// The write lease of the open table once other programs have let go of it, waiting a moment
// (a BBS node that opens a table for one change closes it again at once): held, open
// elsewhere when it stays open, or unknown when nobody can tell.
Database::Lease leaseWhenFree(Database& table);

// BaseError naming the table when a change of it could not be put in place: the table is
// read-only, or its directory cannot be written. Changes nothing.
void checkReplaceable(const RWCString& tablePath, const char* consequence);

// Changes the table as described above: change works on the open copy (its records those of
// the table, written in the table's own layout), and must leave it open. BaseError when
// another program keeps the table open; the copy is removed on every failure and the table
// stays as it was.
void update(const RWCString& tablePath, const std::function<void(Database& copy)>& change);

}  // namespace bbstable
