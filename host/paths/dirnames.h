#pragma once
// Finding a name in a host directory ignoring ASCII letter case, without reading the whole
// directory for every name that is not spelled as on disk.
//
// What one read of a directory finds is kept, per directory (device and inode), and kept
// current by the kernel's change notices (inotify) on that directory, so that files that this
// process or any other creates, removes or renames there are seen at the next lookup. A
// directory is read again only when no notices can be had for it (no inotify, the limit of
// watches reached, a network or user-space file system whose other clients send none), when
// the notices overflowed, or when a name it gave has gone by the time it is checked. Lookups
// of names that are not there, the common case of a file about to be created or just moved
// away, then cost a few system calls however many files the directory holds.
#include <sys/stat.h>

#include <string>
#include <vector>

namespace hostpaths {

// The spelling under which the directory at host path `directory` (whose stat is `info`)
// holds a name equal to `name` ignoring ASCII letter case: the first such spelling in byte
// order. Empty when it holds none, or when the directory cannot be read. The exact spelling
// is the caller's to test first.
std::string caseVariantIn(const std::string& directory, const struct stat& info, const std::string& name);

// The spelling under which a directory whose names are kept holds `name`, from those names
// alone: the exact spelling when it is there, else the first other spelling in byte order,
// else empty. False (and nothing looked at) when the directory's names are not kept; the
// caller then tests the exact spelling and asks caseVariantIn. A spelling given may have gone
// since (the caller's stat of it says so).
bool keptSpelling(const std::string& directory, const struct stat& info, const std::string& name,
                  std::string& spelling);

// A hint that the directory last found at host path `directory` holds no name equal to
// `name` ignoring ASCII letter case, from the names kept for it: false when nothing is kept
// for that path. Only a hint, since another directory may have taken that path since: the
// answer itself is caseVariantIn's, with a fresh stat of the directory. It lets the lookup
// of a name about to be created (a move's destination) stat only its directory, not the
// name as well.
bool probablyAbsent(const std::string& directory, const std::string& name);

// Where a directory's names are kept: which directory, which keep of it, and its last change
// of names, as they were when the mark was taken.
struct KeptMark {
    dev_t device = 0;
    ino_t inode = 0;
    unsigned long keptAt = 0;
    unsigned long changedAt = 0;
};
// Keeps the names of the directory at host path `directory` (whose stat is `info`), reading
// it when they are not kept yet, and gives their mark. False where they cannot be kept (no
// notices for it, too many names).
bool keepNames(const std::string& directory, const struct stat& info, KeptMark& mark);
// A directory found through the chain of directories from a drive's root to it (`chain`, its
// own mark last), asked for `name` from its kept names alone. True, with `spelling` as
// keptSpelling gives it, when every directory of the chain is still kept as marked, with no
// name of the ones above the last changed since (the change notices that have come in are
// applied first): then no directory on the way can have been renamed, removed or given a
// name of another letter case, and `directory` is still that directory's host path. False
// (nothing to be trusted) otherwise.
bool spellingThrough(const std::vector<KeptMark>& chain, const std::string& directory, const std::string& name,
                     std::string& spelling);

// A hint that the names of the directory last found at host path `directory` are kept.
bool probablyKept(const std::string& directory);

// True when every change of the file system that holds the open file or directory `fd`,
// whoever makes it, reaches this machine's change notices (inotify): local disk file systems.
// On network and user-space file systems (NFS, SMB, FUSE and the like) changes that other
// machines or the server make send none.
bool notifiesEveryChange(int fd);

// How many times this process has read a directory's names in full for a lookup: the cost
// that the kept names save, counted for the tests.
long directoryScans();

// Forgets every kept directory (the next lookup in each reads it again).
void forgetDirectories();

}  // namespace hostpaths
