/*
 * Steps a FileBuffer search over directory and pattern; entries come back without their directory,
 * so each removal puts the same prefix in front again.
 */
#include "foundation/filehelp.h"

#include <string>

#include "foundation/filebuf.h"
#include "host/runtime/runtime.h"

void deleteMatchingFiles(const char* directory, const char* pattern) {
    std::string dir = directory;
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    FileBuffer buffer;
    for (bool done = buffer.findFirst((dir + pattern).c_str()); !done; done = buffer.findNext())
        runtime::remove((dir + buffer.name()).c_str());
}
