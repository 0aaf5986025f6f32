#include "foundation/filebuf.h"

FileBuffer::FileBuffer() : handle(0), entry{}, count(1), attributeMask(defaultMask), valid(false) {}

FileBuffer::~FileBuffer() {
    // A search handle that cannot be closed is given up with the buffer; nothing uses it again.
    if (handle != 0) (void)DosFindClose(handle);
}

#if VARREL_OS2
bool FileBuffer::findFirst(const char* pattern) {
    count = 1;
    // The old search is given up; a handle that cannot be closed is not used again.
    if (handle != 0) (void)DosFindClose(handle);
    handle = HDIR_CREATE;
    APIRET rc = DosFindFirst(pattern, &handle, attributeMask, &entry, sizeof entry, &count, FIL_STANDARD);
    valid = rc == NO_ERROR;
    return !valid;
}

bool FileBuffer::findNext() {
    count = 1;
    APIRET rc = DosFindNext(handle, &entry, sizeof entry, &count);
    valid = rc == NO_ERROR;
    return !valid;
}
#endif

void FileBuffer::requireEntry(const char* message) const {
    if (!valid) throw FileBufferError(message);
}

const char* FileBuffer::name() const {
    requireEntry("Attempt to read name from invalid file buffer.");
    return entry.achName;
}

ULONG FileBuffer::size() const {
    requireEntry("Attempt to read size from invalid file buffer.");
    return entry.cbFile;
}

ULONG FileBuffer::attribute() const {
    requireEntry("Attempt to read attribute from invalid file buffer.");
    return entry.attrFile;
}

bool FileBuffer::isDirectory() const {
    requireEntry("Attempt to read attribute from invalid file buffer.");
    return (entry.attrFile & FILE_DIRECTORY) != 0;
}

RWTime FileBuffer::time() const {
    requireEntry("Attempt to read time from invalid file buffer.");
    return decodeTime(entry.fdateLastWrite, entry.ftimeLastWrite);
}

RWDate FileBuffer::date() const {
    requireEntry("Attempt to read date from invalid file buffer.");
    return decodeDate(entry.fdateLastWrite);
}

void FileBuffer::includeReadOnly(bool on) {
    if (on) attributeMask |= FILE_READONLY;
    else attributeMask &= ~FILE_READONLY;
}

void FileBuffer::includeDirectories(bool on) {
    if (on) attributeMask |= FILE_DIRECTORY;
    else attributeMask &= ~FILE_DIRECTORY;
}

RWDate FileBuffer::decodeDate(USHORT dateWord) {
    unsigned day = dateWord & 0x1F;
    unsigned month = (dateWord >> 5) & 0x0F;
    unsigned year = 1980 + ((dateWord >> 9) & 0x7F);
    return RWDate(day, month, year);
}

RWTime FileBuffer::decodeTime(USHORT dateWord, USHORT timeWord) {
    unsigned hours = (timeWord >> 11) & 0x1F;
    unsigned minutes = (timeWord >> 5) & 0x3F;
    unsigned seconds = 2 * (timeWord & 0x1F);
    return RWTime(decodeDate(dateWord), hours, minutes, seconds);
}
