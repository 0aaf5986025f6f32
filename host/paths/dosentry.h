#pragma once
// How a host file looks in a DOS directory: the attribute bits and the date and time words of
// its entry, and the split of a search pattern into its directory and its last component.
// The DOS program's machine (host/pc) and the OS/2 calls of vrel_os2 (host/os2) both show the
// host's files this way.
#include <sys/stat.h>

#include <ctime>
#include <string>

namespace hostpaths {

// Attribute bits of a DOS directory entry (OS/2 has the same ones).
constexpr unsigned dosReadOnly = 0x01;
constexpr unsigned dosHidden = 0x02;
constexpr unsigned dosSystem = 0x04;
constexpr unsigned dosDirectory = 0x10;
constexpr unsigned dosArchive = 0x20;

// True for a file (not a directory) that its owner may not write.
bool isReadOnly(const struct stat& info);
// The attributes of a directory entry with that name and status: a directory; an ordinary
// file is archived; anything else (devices, pipes, sockets) is a system entry, so that
// ordinary searches pass over it; read-only as isReadOnly; hidden for a name that begins
// with ".".
unsigned dosAttributes(const std::string& name, const struct stat& info);

// A moment as DOS date and time words in the local time zone, clamped to 1980-2107. Date =
// day (bits 0-4), month (5-8), years since 1980 (9-15); time = seconds / 2 (0-4), minutes
// (5-10), hours (11-15).
void toDosDateTime(std::time_t moment, unsigned& date, unsigned& time);
// DOS date and time words as a moment in the local time zone.
std::time_t fromDosDateTime(unsigned date, unsigned time);

// Splits "D:\DIR\*.ZIP" into its directory ("D:\DIR\", "D:", or "." for the current one) and
// its last component.
void splitPattern(const std::string& spec, std::string& directory, std::string& pattern);

}  // namespace hostpaths
