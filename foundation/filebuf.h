#pragma once
// FileBuffer: a directory search by wildcard pattern that holds one entry at a time, kept
// in the system's level-1 find record. Searches answer true when nothing (more) was found;
// an entry is read only after a step that answered false, otherwise the accessor throws
// FileBufferError.
#include "foundation/baseerror.h"
#include "os2.h"
#if VARREL_DOS
#include "host/pc/dosrt.h"
#endif
#include "host/rwkit/date.h"
#include "host/rwkit/rwtime.h"

class FileBuffer {
public:
    // Ordinary files only: read-only and archived ones, no hidden or system files and no
    // directories.
    static constexpr ULONG defaultMask = FILE_READONLY | FILE_ARCHIVED;

    FileBuffer();
    // Ends a search that is still open.
    ~FileBuffer();
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;

    // Starts a search (drive, directory and the wildcards * and ? allowed); an earlier search
    // of this buffer is ended first. false = an entry is held, true = nothing found.
    bool findFirst(const char* pattern);
    // The next entry of the search; false = found, true = no more.
    bool findNext();

    // The entry's name without directory; valid until the next step or the destruction.
    const char* name() const;
    ULONG size() const;
    ULONG attribute() const;
    bool isDirectory() const;
    // Last-write date and time of day, local time.
    RWTime time() const;
    RWDate date() const;

    // Set or clear one kind of entry in the attribute mask; used by the next findFirst.
    void includeReadOnly(bool on);
    void includeDirectories(bool on);
    // The whole mask (FILE_* bits), for searches that must also see hidden or system files.
    void setAttributeMask(ULONG mask) { attributeMask = mask; }

    // The date and time words of the directory format, decoded.
    static RWDate decodeDate(USHORT dateWord);
    static RWTime decodeTime(USHORT dateWord, USHORT timeWord);

    HDIR handle;          // search handle; 0 = no search open
    FILEFINDBUF3 entry;   // the current entry
    ULONG count;          // entries asked for and returned by one search call
    ULONG attributeMask;  // passed to the next findFirst
    bool valid;           // entry holds what the last step found
#if VARREL_DOS
    dosrt::FindRecord findRecord;  // the DOS search state between find-first and find-next
#endif

private:
    void requireEntry(const char* message) const;
#if VARREL_DOS
    // The result of a DOS search step: on success the entry is copied from the find record.
    bool takeFound(unsigned result);
#endif
};
