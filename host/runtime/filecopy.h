#pragma once
// The one file copy of both programs, made with file operations (never a command shell): the
// copy is written beside the target under a hidden temporary name, flushed to disk with the
// source's mode bits and last-write time, and takes the target's name in one rename, so a
// copy that fails at any point (or a crash) leaves the target as it was and no partial file.
#include <string>

namespace runtime {

// Host paths. With `replace` false an existing target name is never replaced (EEXIST, also
// when another process takes the name meanwhile). 0, or -1 with errno set: ENOENT missing
// source, EISDIR or EACCES a source that is not an ordinary file, EBUSY a target that is the
// source file itself under another name, ENOTDIR a target directory that does not exist; a
// directory that could not be flushed after the rename fails too, the copy then in place.
int copyHostFile(const std::string& from, const std::string& to, bool replace);

// The same on DOS paths (through the drive map); ENOENT for a path that names no host file.
int copyFile(const char* fromDosPath, const char* toDosPath, bool replace);

}  // namespace runtime
