// New tables: d4create from field definitions, d4createLike in the layout of an open table.
#include <string>
#include <vector>

#include "host/paths/dospath.h"
#include "host/runtime/sysio.h"
#include "host/xbase/internal/engine.h"
#include "host/xbase/internal/table.h"

using xbase::MemoFile;
using xbase::readAll;
using xbase::writeAll;
using xbase::TableLayout;
using xbase::fileError;
using xbase::openResolved;
using xbase::tableCallStarts;

namespace {

// Writes the bytes as a new file of that name: with `exclusive` an existing file is kept and
// the write fails, otherwise it is replaced.
bool writeNewFile(const std::string& hostPath, const std::vector<unsigned char>& bytes, bool exclusive) {
    int fd = sysio::open(hostPath.c_str(), O_RDWR | O_CREAT | (exclusive ? O_EXCL : O_TRUNC), 0666);
    if (fd < 0) return false;
    bool written = writeAll(fd, bytes.data(), bytes.size(), 0);
    if (sysio::close(fd) != 0) written = false;
    return written;
}

// A new table that cannot be made: e4create is reported when the environment asks for
// create errors, otherwise r4noCreate is its result. nullptr, for the create to answer.
DATA4* refuseCreate(CODE4* code, const std::string& dosName) {
    if (code->errCreate)
        error4describe(code, e4create, 0, "File Name:", dosName.c_str(), nullptr);
    else
        code->errorCode = r4noCreate;
    return nullptr;
}

// The host paths of a new table of that layout and of its memo file (memoHost stays empty
// when the layout has none); false when either cannot be resolved.
bool resolveNewTable(const std::string& dosName, const TableLayout& layout, std::string& hostPath,
                     std::string& memoHost) {
    if (!hostpaths::resolve(dosName, hostPath)) return false;
    return !layout.hasMemo() || hostpaths::resolve(xbase::memoName(dosName, layout.dbtMemo()), memoHost);
}

}  // namespace

namespace xbase {

bool writableVersion(uint8_t version) {
    switch (version) {
    case 0x03: case 0x30: case 0x31: case 0x32: case 0x83: case 0x8B: case 0xF5:
        return true;
    default:
        return false;
    }
}

}  // namespace xbase

using xbase::writableVersion;

DATA4* d4create(CODE4* code, const char* name, const FIELD4INFO* fields, const TAG4INFO* tags) {
    std::string dosName;
    if (!tableCallStarts(code, "d4create", name, true, dosName)) return nullptr;
    if (tags && tags->name) {
        error4describe(code, e4notSupported, 0, "Index tags", "File Name:", dosName.c_str());
        return nullptr;
    }
    TableLayout layout;
    int number = 0;
    std::string detail;
    if (!xbase::layoutFields(fields, layout, number, detail)) {
        error4describe(code, number, 0, "File Name:", dosName.c_str(), detail.empty() ? nullptr : detail.c_str());
        return nullptr;
    }
    std::string hostPath, memoHost;
    if (!resolveNewTable(dosName, layout, hostPath, memoHost)) return refuseCreate(code, dosName);
    // Safe create refuses when the table or its memo file is there already.
    struct stat info{};
    if (code->safety && (sysio::stat(hostPath.c_str(), &info) == 0 ||
                         (!memoHost.empty() && sysio::stat(memoHost.c_str(), &info) == 0)))
        return refuseCreate(code, dosName);

    std::vector<unsigned char> bytes = xbase::buildHeader(layout);
    bytes.push_back(0x1A);
    if (!writeNewFile(hostPath, bytes, code->safety != 0)) return refuseCreate(code, dosName);
    if (!memoHost.empty()) {
        MemoFile memo;
        if (memo.create(memoHost, unsigned(code->memoBlockSize), code->safety != 0) != 0)
            return refuseCreate(code, dosName);
    }
    return openResolved(code, dosName, hostPath);
}

DATA4* d4createLike(CODE4* code, const char* name, DATA4* model) {
    std::string dosName;
    if (!tableCallStarts(code, "d4createLike", name, model != nullptr, dosName)) return nullptr;
    const TableLayout& layout = model->layout;
    if (!writableVersion(layout.version) || (layout.hasMemo() && !model->memo)) {
        code->errorCode = r4noLayout;
        return nullptr;
    }
    std::string hostPath, memoHost;
    if (!resolveNewTable(dosName, layout, hostPath, memoHost)) return refuseCreate(code, dosName);
    struct stat info{};
    bool taken = sysio::stat(hostPath.c_str(), &info) == 0;
    // Never over the model itself.
    if (taken && info.st_dev == model->device && info.st_ino == model->inode) return refuseCreate(code, dosName);
    if (code->safety && (taken || (!memoHost.empty() && sysio::stat(memoHost.c_str(), &info) == 0)))
        return refuseCreate(code, dosName);
    if (!memoHost.empty() && memoHost == model->memo->path()) return refuseCreate(code, dosName);

    // The model's header as its file holds it, descriptors and everything up to the header
    // length included; only the record count and the date of last update are new.
    std::vector<unsigned char> bytes(layout.headerLength);
    if (!readAll(model->fd, bytes.data(), bytes.size(), 0)) {
        fileError(model, e4read);
        return nullptr;
    }
    xbase::putToday(&bytes[1]);
    xbase::putLe32(&bytes[4], 0);
    // The new table has no index file of its own: a production-index flag would send other
    // programs to an index of the model's, which this engine never keeps up to date.
    bytes[28] &= static_cast<unsigned char>(~0x01u);
    bytes.push_back(0x1A);
    if (!writeNewFile(hostPath, bytes, code->safety != 0)) return refuseCreate(code, dosName);
    if (!memoHost.empty() && model->memo->createLike(memoHost, code->safety != 0) != 0)
        return refuseCreate(code, dosName);
    return openResolved(code, dosName, hostPath);
}
