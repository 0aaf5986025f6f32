#pragma once
// The one file copy of both programs, made with file operations (never a command shell): the
// copy is written beside the target under a hidden temporary name, flushed to disk with the
// source's mode bits and last-write time, and takes the target's name in one rename, so a
// copy that fails at any point (or a crash) leaves the target as it was and no partial file.
#include <sys/stat.h>

#include <string>

#include "host/runtime/bytebuffer.h"

namespace runtime {

// How writeCopy makes a copy.
struct CopyOptions {
    // An existing target name is replaced; otherwise it never is (EEXIST, also when another
    // process takes the name meanwhile).
    bool replace = false;
    // The copy's data, and then its new name, are flushed to disk.
    bool durable = true;
    // The copy takes these mode bits and last-write time (the source's); null: an ordinary
    // writable file.
    const struct stat* attributes = nullptr;
    // An open directory that `to` names an entry of (`to` still its host path): the copy is
    // made and named in that very directory, under a free name only (replace is not used).
    // With durable, its data are flushed, but not the directory: that is the caller's, once
    // for many copies.
    int directory = -1;
    // Where given, the contents are read into it and written from there (not copied within
    // the kernel), for a caller that needs them as well: it holds them as they were copied.
    ByteBuffer* kept = nullptr;
};

// What every copy of the two programs is made with: the contents of the open file `input`
// (read from its current offset) are written beside the host path `to` under the hidden name
// hiddenName(to, "tmp"), and that file takes the name in one rename, so that a copy that
// fails at any point leaves the target as it was and no partial file. 0, or -1 with errno
// set; a durable copy whose directory could not be flushed after the rename fails too, the
// copy then in place.
int writeCopy(int input, const std::string& to, const CopyOptions& options);

// The hidden name beside a host path for a file of this process that stands in for it for a
// while: ".~NAME.PID.<extension>" in the same directory.
std::string hiddenName(const std::string& hostPath, const char* extension);

// Host paths. With `replace` false an existing target name is never replaced (EEXIST, also
// when another process takes the name meanwhile). 0, or -1 with errno set: ENOENT missing
// source, EISDIR or EACCES a source that is not an ordinary file, EBUSY a target that is the
// source file itself under another name, ENOTDIR a target directory that does not exist; a
// directory that could not be flushed after the rename fails too, the copy then in place.
int copyHostFile(const std::string& from, const std::string& to, bool replace);

// Gives a file (or directory) a new name that no file has, on host paths: 0, or -1 with errno
// set (EEXIST when the name is taken). Into another directory a file gets its new name as a
// second name first, which is flushed before the old name is removed, so that a power failure
// at any moment leaves the file under one name or both, never under none; on a file system
// without second names (FAT) a complete copy (copyHostFile) takes the new name before the old
// one goes. A directory is renamed. Both directories are flushed (the old one's flush may
// wait for an open DirectoryFlushBatch); a failed flush is the move's failure.
int moveHostFile(const std::string& from, const std::string& to);

// The same on DOS paths (through the drive map); ENOENT for a path that names no host file.
int copyFile(const char* fromDosPath, const char* toDosPath, bool replace);

}  // namespace runtime
