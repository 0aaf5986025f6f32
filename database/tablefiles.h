#pragma once
// Tables as files: closed tables by DOS name (".DBF" added as by an open), each moved with
// its memo file (the one its header calls for). Each gives true when done; false with errno
// set, like the run-time's file calls (a SystemError built at once names the cause), so that
// the caller says what failed. A file that is not a sound table is handled as one without memo.
#include "host/runtime/runtime.h"

namespace tablefiles {

// Copies the table and its memo file onto the target's names, replacing what is there, for a
// copy that only this program works on (a working copy): complete under its name once done,
// an ordinary writable file whatever the source's mode, but neither the data nor the names
// flushed, since the copy's own sync comes before it is ever put in the place of another file.
// With tableBytes, the table's file is copied through it, which holds its bytes afterwards.
[[nodiscard]] bool scratchCopy(const char* from, const char* to, runtime::ByteBuffer* tableBytes = nullptr);
// Renames the table and its memo file, replacing the targets in one atomic step each (a
// read-only target refused, the directory flushed), the memo file first and the table last,
// so that while the source table still has its name, repeating the rename completes it.
[[nodiscard]] bool rename(const char* from, const char* to);
// The same, but for a table without memo file the directory's flush waits for the end of an
// open runtime::DirectoryFlushBatch.
[[nodiscard]] bool renameFlushHeld(const char* from, const char* to);
// Removes the table, then its memo file (a memo file that is already gone is no failure). A
// read-only file is refused, as on DOS.
[[nodiscard]] bool remove(const char* name);

}  // namespace tablefiles
