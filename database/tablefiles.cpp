/*
 * Turns the engine's table file calls, where zero means done, into true or false; nothing is
 * thrown here, so each caller must test the result.
 */
#include "database/tablefiles.h"

#include "host/xbase/xbase.h"

namespace tablefiles {

bool scratchCopy(const char* from, const char* to, runtime::ByteBuffer* tableBytes) {
    return file4tableScratchCopy(from, to, tableBytes) == 0;
}

bool rename(const char* from, const char* to) { return file4tableRename(from, to) == 0; }

bool renameFlushHeld(const char* from, const char* to) { return file4tableRenameFlushHeld(from, to) == 0; }

bool remove(const char* name) { return file4tableRemove(name) == 0; }

}  // namespace tablefiles
