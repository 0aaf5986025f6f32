// Tables as files: the names of memo files, and copying, renaming and removing a closed
// table together with its memo file.
#include <cctype>
#include <cerrno>
#include <string>
#include <vector>
#include <unistd.h>

#include "host/paths/dospath.h"
#include "host/runtime/filecopy.h"
#include "host/runtime/runtime.h"
#include "host/runtime/sysio.h"
#include "host/rwkit/ascii.h"
#include "host/xbase/internal/engine.h"

namespace xbase {

namespace {

// Where the extension of a DOS name begins (its dot), or npos when its last part has none.
size_t extensionDot(const std::string& name) {
    size_t cut = name.find_last_of("\\/:");
    return name.find('.', cut == std::string::npos ? 0 : cut + 1);
}

}  // namespace

std::string tableName(const std::string& dosName) {
    return extensionDot(dosName) == std::string::npos ? dosName + ".DBF" : dosName;
}

std::string memoName(const std::string& tableDosName, bool dbt) {
    size_t dot = extensionDot(tableDosName);
    std::string base = tableDosName.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : tableDosName.substr(dot + 1);
    if (extension.empty() || upperAscii(extension) == "DBF") return base + (dbt ? ".DBT" : ".FPT");
    // Any other table keeps its memo under a name of its own, never the one of the ".DBF"
    // table beside it: the extension's first two characters and 'M' ('N' when its third is
    // an 'M' already, so that the memo never takes the table's own name).
    bool lower = std::islower(static_cast<unsigned char>(extension.back())) != 0;
    char mark = extension.size() >= 3 && std::toupper(static_cast<unsigned char>(extension[2])) == 'M' ? 'N' : 'M';
    return base + "." + extension.substr(0, 2) + static_cast<char>(lower ? std::tolower(mark) : mark);
}

}  // namespace xbase

namespace {

int failWith(int error) {
    errno = error;
    return -1;
}

// The memo file that the header of a closed table calls for: 0 with `memoDos` set (empty
// when it has none), or -1 with errno set when the table cannot be read. A file that is not
// a sound table has no memo file here; opening it refuses it anyway.
int memoOfTable(const std::string& dosName, std::string& memoDos, bool& dbt) {
    memoDos.clear();
    dbt = false;
    std::string hostPath;
    if (!hostpaths::resolve(dosName, hostPath)) return failWith(ENOENT);
    int fd = sysio::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info{};
    if (sysio::fstat(fd, &info) != 0) {
        int saved = errno;
        sysio::close(fd);
        return failWith(saved);
    }
    if (!S_ISREG(info.st_mode)) {
        sysio::close(fd);
        return failWith(S_ISDIR(info.st_mode) ? EISDIR : EACCES);
    }
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    std::vector<unsigned char> header(32);
    bool sound = fileSize >= 32 && xbase::readAll(fd, header.data(), 32, 0);
    if (sound) {
        size_t headerLength = xbase::le16(header.data() + 8);
        if (headerLength > 32 && headerLength <= fileSize) {
            header.resize(headerLength);
            sound = xbase::readAll(fd, header.data() + 32, headerLength - 32, 32);
        }
    }
    sysio::close(fd);
    xbase::TableLayout layout;
    std::string reason;
    if (sound && xbase::parseHeader(header.data(), header.size(), fileSize, layout, reason) && layout.hasMemo()) {
        dbt = layout.dbtMemo();
        memoDos = xbase::memoName(dosName, dbt);
    }
    return 0;
}

// Copies one file onto a host path (runtime::writeCopy); the copy is an ordinary writable
// file, whatever the source's mode, and is flushed only when durable.
int copyHostFile(const std::string& from, const std::string& to, bool durable, runtime::ByteBuffer* kept = nullptr) {
    int input = sysio::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) return -1;
    runtime::CopyOptions options;
    options.replace = true;
    options.durable = durable;
    options.kept = kept;
    const int copied = runtime::writeCopy(input, to, options);
    const int saved = errno;
    sysio::close(input);
    errno = saved;
    return copied;
}

int copyFile(const std::string& fromDos, const std::string& toDos, bool durable, runtime::ByteBuffer* kept = nullptr) {
    std::string from, to;
    if (!hostpaths::resolve(fromDos, from) || !hostpaths::resolve(toDos, to)) return failWith(ENOENT);
    return copyHostFile(from, to, durable, kept);
}

// Renames the memo file and then the table. The target's memo file is kept aside as a copy
// until the table has its new name, so that a rename that fails leaves both tables with
// their own memo files, as they were.
int renameWithMemo(const std::string& fromDos, const std::string& toDos, const std::string& memoDos,
                   const std::string& memoTarget) {
    std::string targetHost;
    if (!hostpaths::resolve(memoTarget, targetHost)) return failWith(ENOENT);
    std::string backup;
    struct stat info{};
    if (sysio::stat(targetHost.c_str(), &info) == 0) {
        backup = runtime::hiddenName(targetHost, "bak");
        if (copyHostFile(targetHost, backup, true) != 0) {
            // A copy that has its name and failed only in the directory's flush goes too.
            int saved = errno;
            sysio::unlink(backup.c_str());
            return failWith(saved);
        }
    }
    auto dropBackup = [&] {
        if (!backup.empty()) sysio::unlink(backup.c_str());
    };
    // Puts the memo files back: the source's under its name, the target's old one under its.
    auto restore = [&] {
        int saved = errno;
        if (runtime::rename(memoTarget.c_str(), memoDos.c_str()) == 0 && !backup.empty())
            sysio::rename(backup.c_str(), targetHost.c_str());
        errno = saved;
    };
    if (runtime::rename(memoDos.c_str(), memoTarget.c_str()) != 0) {
        // Only the flush of the directory may have failed after the rename took place.
        if (!runtime::exists(memoDos.c_str())) restore();
        dropBackup();
        return -1;
    }
    if (runtime::rename(fromDos.c_str(), toDos.c_str()) != 0) {
        // A table that has its new name already (only the flush failed) keeps the new memo file.
        if (runtime::exists(fromDos.c_str())) restore();
        dropBackup();
        return -1;
    }
    dropBackup();
    return 0;
}

}  // namespace

namespace {

int tableCopy(const char* from, const char* to, bool durable, runtime::ByteBuffer* kept = nullptr) {
    if (!from || !to) return failWith(EINVAL);
    std::string fromDos = xbase::tableName(from);
    std::string toDos = xbase::tableName(to);
    std::string memoDos;
    bool dbt = false;
    if (memoOfTable(fromDos, memoDos, dbt) != 0) return -1;
    // The memo file first: once the table has its new name, its memo file is there.
    if (!memoDos.empty() && copyFile(memoDos, xbase::memoName(toDos, dbt), durable) != 0) return -1;
    return copyFile(fromDos, toDos, durable, kept);
}

}  // namespace

int file4tableCopy(const char* from, const char* to) { return tableCopy(from, to, true); }

int file4tableScratchCopy(const char* from, const char* to, runtime::ByteBuffer* tableBytes) {
    return tableCopy(from, to, false, tableBytes);
}

namespace {

int tableRename(const char* from, const char* to, bool flushHeld) {
    if (!from || !to) return failWith(EINVAL);
    std::string fromDos = xbase::tableName(from);
    std::string toDos = xbase::tableName(to);
    std::string memoDos;
    bool dbt = false;
    if (memoOfTable(fromDos, memoDos, dbt) != 0) return -1;
    // A table with a memo file is renamed after it, each flushed at once: the two names must
    // reach the disk in that order.
    if (memoDos.empty())
        return flushHeld ? runtime::renameFlushHeld(fromDos.c_str(), toDos.c_str())
                         : runtime::rename(fromDos.c_str(), toDos.c_str());
    return renameWithMemo(fromDos, toDos, memoDos, xbase::memoName(toDos, dbt));
}

}  // namespace

int file4tableRename(const char* from, const char* to) { return tableRename(from, to, false); }

int file4tableRenameFlushHeld(const char* from, const char* to) { return tableRename(from, to, true); }

int file4tableRemove(const char* name) {
    if (!name) return failWith(EINVAL);
    std::string dosName = xbase::tableName(name);
    std::string memoDos;
    bool dbt = false;
    if (memoOfTable(dosName, memoDos, dbt) != 0) return -1;
    // The table first: a memo file left alone is harmless, a table without its memo file
    // cannot be opened.
    if (runtime::remove(dosName.c_str()) != 0) return -1;
    if (memoDos.empty()) return 0;
    if (runtime::remove(memoDos.c_str()) != 0 && errno != ENOENT) return -1;
    return 0;
}
