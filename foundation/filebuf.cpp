/*
 * Walks a directory search one entry at a time and hands out the current entry's name, size,
 * attributes and time stamp. A search call stores its outcome in a validity flag, and the entry
 * readers raise FileBufferError unless the latest search call succeeded. Both platform branches
 * fill the same entry structure, so the readers and the decoding of the packed date and time words
 * are shared. The attribute mask must be set before findFirst, because continuing a search does
 * not consult it.
 */
#include "foundation/filebuf.h"

#include <cstring>

FileBuffer::FileBuffer() : handle(0), entry{}, count(1), attributeMask(defaultMask), valid(false) {
#if VARREL_DOS
    std::memset(&findRecord, 0, sizeof findRecord);
#endif
}

FileBuffer::~FileBuffer() {
    // A search handle that cannot be closed is given up with the buffer; nothing uses it again.
    if (handle != 0) (void)DosFindClose(handle);
}

#if VARREL_DOS
// DOS searches need no closing: handle stays 0 and nothing is closed.
bool FileBuffer::findFirst(const char* pattern) {
    // The result is inverted: true means that nothing was found, so a loop runs while the calls
    // return false.
    return takeFound(dosrt::findFirst(pattern, attributeMask, &findRecord));
}

bool FileBuffer::findNext() { return takeFound(dosrt::findNext(&findRecord)); }

// On failure the old entry stays in place but is marked invalid, which keeps the readers from
// returning it.
bool FileBuffer::takeFound(unsigned result) {
    valid = result == 0;
    if (!valid) return true;
    entry.attrFile = findRecord.attribute;
    entry.ftimeLastWrite = findRecord.writeTime;
    entry.fdateLastWrite = findRecord.writeDate;
    entry.cbFile = findRecord.size;
    // The length is bounded by the name array, so a name without a terminator is not read past its
    // end.
    const std::size_t length = strnlen(findRecord.name, sizeof findRecord.name - 1);
    std::memcpy(entry.achName, findRecord.name, length);
    entry.achName[length] = '\0';
    entry.cchName = static_cast<UCHAR>(length);
    return false;
}
#else
bool FileBuffer::findFirst(const char* pattern) {
    // The count is both input and output: the call replaces it with the number of entries found,
    // so it is set to 1 again before every search step.
    count = 1;
    // The old search is given up; a handle that cannot be closed is not used again.
    if (handle != 0) (void)DosFindClose(handle);
    // This value asks the system for a new search handle, which the call stores back for findNext
    // and the destructor.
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

// Changes only the mask; a search already under way keeps the one it was started with.
void FileBuffer::includeReadOnly(bool on) {
    if (on) attributeMask |= FILE_READONLY;
    else attributeMask &= ~FILE_READONLY;
}

void FileBuffer::includeDirectories(bool on) {
    if (on) attributeMask |= FILE_DIRECTORY;
    else attributeMask &= ~FILE_DIRECTORY;
}

// Day in the low 5 bits, month in the next 4, years since 1980 in the top 7. The word 0x5A21 gives
// day 1, month 1 and 45 years, that is 1 January 2025.
RWDate FileBuffer::decodeDate(USHORT dateWord) {
    unsigned day = dateWord & 0x1F;
    unsigned month = (dateWord >> 5) & 0x0F;
    unsigned year = 1980 + ((dateWord >> 9) & 0x7F);
    return RWDate(day, month, year);
}

// Seconds are stored halved to fit 5 bits, so results are always even. The word 0x6C90 gives 13
// hours, 36 minutes and 16 units, that is 13:36:32.
RWTime FileBuffer::decodeTime(USHORT dateWord, USHORT timeWord) {
    unsigned hours = (timeWord >> 11) & 0x1F;
    unsigned minutes = (timeWord >> 5) & 0x3F;
    unsigned seconds = 2 * (timeWord & 0x1F);
    return RWTime(decodeDate(dateWord), hours, minutes, seconds);
}
