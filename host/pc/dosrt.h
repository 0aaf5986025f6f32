#pragma once
// The DOS part of the DOS program's run-time library: the directory search with its DOS find
// record, drives and directories with drive letters, file removal and renaming, directory
// creation and removal, file times, the delay and the PC speaker. The drive, directory, file
// and file-time functions issue the DOS services (interrupt 21h) of the machine; the search
// reads the host directory directly. Paths are DOS paths through the drive map of
// host/paths, the same map that vrel_os2 uses.
//
// Functions with an int result return 0 or -1 with errno set from the DOS error code, as the
// run-time library does; the unsigned ones return the DOS error code itself (0 = success).
#include <cstddef>
#include <cstdint>

namespace dosrt {

#pragma pack(push, 1)
// The DOS find record (the disk transfer area of find-first and find-next): 21 bytes of
// search state, then the entry's attribute byte, last-write time and date words (directory
// format), size and its name in 8.3 form.
struct FindRecord {
    std::uint8_t reserved[21];
    std::uint8_t attribute;
    std::uint16_t writeTime;
    std::uint16_t writeDate;
    std::uint32_t size;
    char name[13];
};
#pragma pack(pop)
static_assert(sizeof(FindRecord) == 43, "the DOS find record is 43 bytes");

// Attribute bits of a directory entry and of a search mask.
constexpr unsigned attrReadOnly = 0x01;
constexpr unsigned attrHidden = 0x02;
constexpr unsigned attrSystem = 0x04;
constexpr unsigned attrDirectory = 0x10;
constexpr unsigned attrArchive = 0x20;

// DOS error codes.
constexpr unsigned dosFileNotFound = 2;
constexpr unsigned dosPathNotFound = 3;
constexpr unsigned dosAccessDenied = 5;
constexpr unsigned dosInvalidHandle = 6;
constexpr unsigned dosInvalidDrive = 15;
constexpr unsigned dosNotSameDevice = 17;
constexpr unsigned dosNoMoreFiles = 18;

// True for a name that DOS can hold: a base of 1 to 8 characters, optionally a dot and an
// extension of up to 3, no second dot, and none of the characters DOS forbids (controls,
// blanks and " * + , / : ; < = > ? [ \ ] |).
bool isDosName(const char* name);

// The first entry that matches the pattern's last component ("*" and "?" in the 8.3 fields,
// letter case ignored) in the directory that the rest names. Hidden, system and directory
// entries are found only when the mask allows them. Entries whose names DOS cannot hold are
// passed over, as DOS would not see them; no name is ever cut to fit. 0 and the record
// filled, or the DOS error code (18 when nothing matches, 3 for a missing directory).
unsigned findFirst(const char* pattern, unsigned attributes, FindRecord* record);
// The next entry of the search that the record holds; 18 when none is left.
unsigned findNext(FindRecord* record);

// The current drive, 1 = A: (DOS function 19h).
void getDrive(unsigned* drive);
// Selects a drive, 1 = A: (function 0Eh); *drives receives the number of drive letters.
// An unmapped drive changes nothing; ask getDrive whether it was taken.
void setDrive(unsigned drive, unsigned* drives);

// The current drive's current directory with its drive ("C:\FILES\NEW", "C:\" at the root;
// functions 19h and 47h), in at most `size` characters with the terminator; null (errno
// ERANGE) when it does not fit.
char* getCurrentDirectory(char* buffer, std::size_t size);
// Makes a directory current on the drive its path names (function 3Bh) without selecting it.
int changeDirectory(const char* path);
// Directory creation and removal (functions 39h, 3Ah).
int makeDirectory(const char* path);
int removeDirectory(const char* path);
// File removal (function 41h): a directory or a read-only file is refused (EACCES).
int removeFile(const char* path);
// Renaming (function 56h): never replaces (EACCES when the new name exists); EXDEV across
// drives.
int renameFile(const char* oldPath, const char* newPath);
// Last-write date and time words of an open file (functions 5700h, 5701h); 0 or the DOS
// error code (6 for a handle that is not open).
unsigned getFileTime(int handle, unsigned* date, unsigned* time);
unsigned setFileTime(int handle, unsigned date, unsigned time);

// Waits that many milliseconds.
void delay(unsigned milliseconds);
// The PC speaker: this machine has none, so a tone is silent.
void sound(unsigned frequency);
void noSound();

}  // namespace dosrt
