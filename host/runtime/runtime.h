#pragma once
// The C run-time as the application sees it, on DOS paths ("C:\BBS\CTL\_GSET.DBF",
// "CTL\_GSET.DBF"): file removal, renaming, the existence test, directory creation, input
// and output file streams, the last-error number and its texts, the current drive and
// directory, and the program's own path. Every failure sets errno; a path on an unmapped
// drive or through a missing directory fails with ENOENT, like a missing file.
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "host/runtime/bytebuffer.h"

namespace runtime {

// Removes a file: 0, or -1 with errno set. A directory is not removed (EISDIR), nor a
// read-only file (EACCES), as on DOS.
int remove(const char* dosPath);
// Gives a file or directory a new name: 0, or -1 with errno set. An existing target is
// replaced in one atomic step (a read-only target is refused with EACCES) and the directory
// is flushed, so that after a crash either the old or the new file has the name.
int rename(const char* fromDosPath, const char* toDosPath);
// The same, but while a DirectoryFlushBatch is open the flush of the new name's directory
// waits for the batch's end: for a step whose rename only has to be on disk before the
// batch's end (until then a crash undoes it, as a repair would).
int renameFlushHeld(const char* fromDosPath, const char* toDosPath);
// True when a file or directory of that path exists.
bool exists(const char* dosPath);
// True when that path names an existing ordinary file: not a directory, a device or a pipe.
bool isRegularFile(const char* dosPath);
// True when this process may read the file of that path.
bool canRead(const char* dosPath);
// True when an existing file has the read-only attribute (its owner may not write it): as on
// DOS, it can be neither removed nor replaced.
bool isReadOnly(const char* dosPath);
// True when this process may add, remove and rename entries in the directory that holds the
// path's file or directory (false when that directory is missing).
bool canChangeDirectoryOf(const char* dosPath);
// What a replacement of the file of that path would meet, from one look at it: whether it is
// there, whether it is read-only (as isReadOnly) and, when it is there and not read-only,
// whether its directory can be changed (as canChangeDirectoryOf).
struct Replaceable {
    bool exists = false;
    bool readOnly = false;
    bool directoryWritable = false;
};
Replaceable replaceable(const char* dosPath);
// What tells one file from another: its device and inode. Two names of one file (another
// drive letter on the same directory, a linked directory) give the same identity; a file
// that took over the name of another gives a different one.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};
// The identity of the file or directory of that path: 0, or -1 with errno set.
int fileIdentity(const char* dosPath, FileIdentity& identity);
// True when both paths name one existing file or directory.
bool sameFile(const char* dosPathA, const char* dosPathB);
// A DOS directory path in one spelling for comparisons: the drive letter in front (the
// current drive when it names none), upper case, "/" as "\", "." and ".." components
// resolved, no empty components, ending in "\" ("C:\" for a drive's root). A relative path
// starts at its drive's current directory. Works on the text alone: the directory need not
// exist.
std::string canonicalDirectory(const char* dosPath);
// True when two DOS directories are one: the same in one spelling, or the same existing
// directory reached another way (a second drive letter on it, a linked directory).
bool sameDirectory(const char* dosPathA, const char* dosPathB);
// Gives a file a new name only when no file has that name: 0, or -1 with errno set (EEXIST
// when the name is taken); one atomic step, then the directory is flushed.
int renameNoReplace(const char* fromDosPath, const char* toDosPath);
// The same without the flush of the directory, for a file whose name need not survive a power
// failure: a scratch file (a working copy, whose contents are not flushed either) that only a
// later rename, flushed by its own step, makes part of the library.
int renameNoReplaceUnflushed(const char* fromDosPath, const char* toDosPath);
// A directory found once for many lookups of names in it: its host path (its letter case found
// once) and its identity (device and inode), under which the host paths keep its names current
// to the kernel's last change notice. A name that those names lack is not in that directory,
// whoever changed it meanwhile; should another directory take the path, the answers stay those
// of the directory found (the one that the lookups of the path found, until it moved).
class KnownDirectory {
public:
    // Finds the DOS directory: false (errno set) when it cannot be found.
    bool find(const char* dosDirectory);
    // True when the directory's kept names hold no name equal to `name` with ASCII letter case
    // ignored. False when they hold one, when its names are not kept (a directory not yet
    // read, or one without change notices), or for a name that they cannot tell (see
    // hostpaths): the caller then asks the path.
    bool lacks(const std::string& name) const;

private:
    std::string host_;
    FileIdentity identity_;
    bool found_ = false;
};
// Flushes a directory itself (its entries) to disk: 0, or -1 with errno set.
int flushDirectory(const char* dosDirectory);
// A batch of the flushes of the directories that moved files leave, from construction to
// flush (or destruction): a move into another directory flushes the file's new name at once
// and removes the old name only then, and while the batch is open the removal's directory is
// flushed once, at the batch's end, instead of after each move (sysio::fsyncRemovalDir); so
// is the directory of each renameFlushHeld. No other flush waits for it: new names, renames,
// copies and removals of any other step are flushed by the step itself. flush ends the
// batch: 0, or -1 with errno set when a flush failed. Batches do not nest.
class DirectoryFlushBatch {
public:
    DirectoryFlushBatch();
    ~DirectoryFlushBatch();
    DirectoryFlushBatch(const DirectoryFlushBatch&) = delete;
    DirectoryFlushBatch& operator=(const DirectoryFlushBatch&) = delete;
    int flush();
    // After a flush that returned 0: whether it flushed the directory (as flushDirectory
    // would), with every change made in it until then.
    bool flushed(const char* dosDirectory) const;

private:
    bool open_ = true;
};
// What tells a file from another file of the same name: its identity, size and last change.
struct FileStamp {
    FileIdentity identity;
    long long size = 0;
    long long modified = 0;  // nanoseconds
    bool regular = false;    // an ordinary file (not part of the comparison)
    bool operator==(const FileStamp& o) const {
        return identity == o.identity && size == o.size && modified == o.modified;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
    // True when this (a stamp taken now) is an ordinary file that is the file of `file`, or a
    // complete copy of it (a copy keeps size and time).
    bool holds(const FileStamp& file) const {
        return regular && (identity == file.identity || (size == file.size && modified == file.modified));
    }
};
// Moves files the way moveHostFile does, with one flush per directory for a whole step instead
// of one per file: first every file gets its new name as a second name (link; on a file system
// without second names, a complete copy with its data flushed), then each
// directory that got new names is flushed once (at the first complete), and only then does
// each old name go (complete), its directory's flush held by an open DirectoryFlushBatch like
// that of any move. A power failure at any moment leaves each file under one name or both,
// never under none. Owned by the step that makes the moves; it changes no other caller's
// flushes. Works on DOS paths.
class NewNamesFirst {
public:
    // What complete did.
    enum class Outcome {
        moved,      // the file has its new name on disk, and the old name is gone
        failed,     // the move failed (errno set); the old name is still there
        notLinked,  // no second name was made for it: the caller moves the file as usual
    };
    NewNamesFirst() = default;
    ~NewNamesFirst();
    NewNamesFirst(const NewNamesFirst&) = delete;
    NewNamesFirst& operator=(const NewNamesFirst&) = delete;
    // Gives the file `from` the second name `to` (or, on a file system without second names,
    // a flushed copy under it) when `from` holds `file` (FileStamp::holds) and the move is
    // one into another directory of the same drive and the name is free. Anything else is
    // left to the ordinary move: a taken name (a replacement), another drive, a file that is
    // not there or not that file, a copy that failed.
    void link(const std::string& fromDosPath, const std::string& toDosPath, const FileStamp& file);
    // Completes the move of `from` that link began: its new name's directory flushed (once
    // for all), then the old name removed. A move that link could not begin for a reason of
    // its own (a failed link) fails with that error, as the ordinary move would have.
    Outcome complete(const std::string& fromDosPath);

private:
    struct Move {
        std::string from;       // host path of the old name
        std::string directory;  // the new name's DOS directory (its key in directories_)
        int error = 0;          // the failed link's error, 0 when linked
    };
    // A directory that new names go into, found once for the step: its host path, open (the
    // new names are made in the directory that was opened, and it is that one that is
    // flushed), and its identity, under which the host paths' kept names (kept current by
    // the kernel's change notices) tell whether a name is free in it.
    struct Directory {
        std::string host;
        int fd = -1;
        FileIdentity identity;
        bool linked = false;  // a new name was made in it
        int error = 0;        // its flush's error
    };
    Directory& directoryOf(const std::string& dosDirectory);
    // A flushed copy of the file `from` under the free name in the directory: 0, or -1 with
    // errno set and nothing left of it.
    static int copyInto(const std::string& from, const Directory& directory, const std::string& name);
    void flush();
    std::map<std::string, Move> moves_;             // by the old name's DOS path
    std::map<std::string, Directory> directories_;  // by the DOS directory of the new names
    bool flushed_ = false;
};
int fileStamp(const char* dosPath, FileStamp& stamp);
// The same of a host path (as d4hostFileName gives it), in one stat; changed: the file's
// status change time in nanoseconds.
int hostFileStamp(const char* hostPath, FileStamp& stamp, long long& changed);
// Tells whether a host file (as d4hostFileName gives it) may have changed since the watch
// began, from the kernel's change notices (inotify) on the file and on its directory: a
// write, a change of its attributes, a close after writing, the file moved or removed, and
// any name created, removed or renamed in its directory that equals the file's name with
// ASCII letter case ignored. Notices come in before the call that made the change returns, so
// no change that finished before changed() is missed. Only where every change reaches this
// machine's notices (a local file system); elsewhere, and where no notices can be had, watch
// fails and the caller must look at the file itself.
class FileWatch {
public:
    FileWatch() = default;
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    // Begins (again) to watch the file: true when its notices serve, false (nothing watched)
    // when they do not.
    bool watch(const char* hostPath);
    // True when the file may have changed since watch; the watch then ends (the file's name
    // may name another file now): watch again before what is read next.
    bool changed();
    bool watching() const { return notices_ >= 0; }
    void stop();

private:
    int notices_ = -1;
    int file_ = -1;       // the watch on the file
    int directory_ = -1;  // the watch on its directory
    std::string name_;    // the file's name in its directory
};
// The names in a directory (no "." and ".."): 0, or -1 with errno set.
int listDirectory(const char* dosDirectory, std::vector<std::string>& names);
// The whole contents of a file: 0, or -1 with errno set (ENOENT when it is missing).
int readFile(const char* dosPath, std::string& contents);
// Replaces a file's contents in one step, the new contents written in pieces: begin opens
// the temporary file, write adds a piece to it, commit flushes it, renames it over the file
// and flushes the directory. Each returns 0, or -1 with errno set; after a failure, and when
// the replacement ends without a commit, the file is as it was and no temporary file is left.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    int begin(const char* dosPath, const char* temporaryDosPath);
    int write(const char* data, std::size_t size);
    int commit();

private:
    // Closes and removes the temporary file, errno kept.
    void abandon();
    std::string path_, temporary_;
    int fd_ = -1;
};
// Removes a file and flushes its directory: 0 (also when it was missing), or -1 with errno.
int removeDurably(const char* dosPath);
// True when another open file description (another process) holds a lock on the file.
bool lockedByOther(const char* dosPath);

// An exclusive lock on a whole file, created when missing, held until release or
// destruction. It is an open-file-description lock on a file of its own, so it blocks no
// reader or writer of any other file.
class ExclusiveLock {
public:
    ExclusiveLock() = default;
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
    // 0 when granted; 1 when another holder has it and wait is false; -1 with errno set.
    // With wait, blocks until the other holder lets go.
    int acquire(const char* dosPath, bool wait);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Creates a directory: 0, or -1 with errno set (EEXIST when the name exists).
int makeDirectory(const char* dosPath);
// Removes an empty directory: 0, or -1 with errno set.
int removeDirectory(const char* dosPath);

// The last-error number (errno) and the run-time's message texts for it.
int lastError();
void setLastError(int error);
const char* errorText(int error);
const char* lastErrorText();

// The current drive as a letter, and the current drive's current directory as "D:\DIR\SUB"
// ("D:\" at the root).
char currentDrive();
std::string currentDirectory();
// 0, or -1 (errno ENOENT) for an unmapped drive or a missing directory. changeDirectory
// with a drive letter changes that drive's directory and leaves the current drive alone.
int changeDrive(char drive);
int changeDirectory(const char* dosPath);

// The executable's path in DOS form through the drive map; when it lies under no mapped
// drive, its name in the current directory.
std::string programPath();
// This process's number, which names files of the process's own.
long processNumber();

// A stream buffer on one open host file. Text-mode input reads a carriage return before a
// line feed as nothing, so that DOS text files read line by line.
class FileStreamBuffer : public std::streambuf {
public:
    FileStreamBuffer(int fd, bool textInput);
    ~FileStreamBuffer() override;
    FileStreamBuffer(const FileStreamBuffer&) = delete;
    FileStreamBuffer& operator=(const FileStreamBuffer&) = delete;
    // Writes what is buffered and closes the file; false (errno set) when a write or the
    // close failed at any time.
    bool close();
    // The error number of the first read or write that failed (a read that failed, not the
    // end of the file, ends the input as well); 0 when none did.
    int error() const { return error_; }

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool flushOut();
    int fd_;
    bool text_;
    bool failed_ = false;
    int error_ = 0;
    bool pendingReturn_ = false;  // a carriage return at the end of the last read
    char in_[8192];
    char out_[8192];
};

// An input file stream on a DOS path. Test it like any stream: false when the file could
// not be opened (errno set). A read that fails ends the input like the end of the file;
// error() tells the two apart.
class InputFile : public std::istream {
public:
    explicit InputFile(const std::string& dosPath, bool textMode = true);
    ~InputFile() override;
    bool isOpen() const { return buffer_ != nullptr; }
    void close();
    // The error number of the failed open, or of a failed read (also after close); 0 when
    // neither failed.
    int error() const;

private:
    std::unique_ptr<FileStreamBuffer> buffer_;
    int error_ = 0;  // of the failed open, or of a failed read once the file is closed
};

// An output file stream on a DOS path, created when missing; `append` keeps what the file
// holds and adds at its end, `truncate` empties it first.
class OutputFile : public std::ostream {
public:
    enum Mode { truncate, append };
    explicit OutputFile(const std::string& dosPath, Mode mode = truncate);
    ~OutputFile() override;
    bool isOpen() const { return buffer_ != nullptr; }
    // Writes what is buffered and closes the file; false (errno set, the stream's badbit
    // set) when anything written did not reach the file.
    bool close();

private:
    std::unique_ptr<FileStreamBuffer> buffer_;
};

}  // namespace runtime
