// Memo files: FoxPro FPT (written for new tables) and dBASE III/IV DBT.
//
// FPT: a 512-byte header (next free block big-endian at 0, block size big-endian at 6); each
// memo starts on a block with its type (1 = text) and length, both big-endian 32-bit.
// DBT (dBASE III): 512-byte blocks, next free block little-endian at 0; a memo is its text
// ended by 0x1A 0x1A. DBT (dBASE IV): block size little-endian at 20; a memo starts with
// FF FF 08 00 and its length (8 header bytes included), little-endian.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/runtime/sysio.h"
#include "host/xbase/internal/engine.h"

namespace xbase {

MemoFile::~MemoFile() { close(); }

void MemoFile::close() {
    if (fd >= 0) {
        flush();
        sysio::close(fd);
        fd = -1;
    }
}

int MemoFile::open(const std::string& path, bool wantReadOnly, Kind k) {
    hostPath = path;
    kind = k;
    readOnly = wantReadOnly;
    fd = openForUpdate(path, readOnly);
    if (fd < 0) return e4open;
    struct stat info{};
    if (sysio::fstat(fd, &info) != 0) return e4read;
    size = static_cast<uint64_t>(info.st_size);
    unsigned char h[512] = {};
    if (size < 512 || !readAll(fd, h, 512, 0)) return e4memo;
    if (kind == fpt) {
        blockSize = be16(h + 6);
        nextFree = be32(h);
    } else {
        nextFree = le32(h);
        blockSize = kind == dbt4 ? le16(h + 20) : 512;
        if (blockSize == 0) blockSize = 512;
    }
    if (blockSize == 0) return e4memo;
    // New memos go at the end of the file, whatever the header says: a next free block inside
    // the file would hand out blocks that hold data already, one past its end would leave a
    // gap that a damaged header can make gigabytes long.
    uint64_t used = (std::max<uint64_t>(size, headerBytes()) + blockSize - 1) / blockSize;
    if (used > 0xFFFFFFFFu) return e4memo;
    nextFree = static_cast<uint32_t>(used);
    return 0;
}

int MemoFile::create(const std::string& path, unsigned newBlockSize, bool exclusive) {
    hostPath = path;
    kind = fpt;
    blockSize = newBlockSize ? newBlockSize : 64;
    // Safe create keeps a memo file that is there already; it may belong to a table.
    fd = sysio::open(path.c_str(), O_RDWR | O_CREAT | (exclusive ? O_EXCL : O_TRUNC), 0666);
    if (fd < 0) return e4create;
    unsigned char h[512] = {};
    nextFree = static_cast<uint32_t>((512 + blockSize - 1) / blockSize);
    putBe32(h, nextFree);
    putBe16(h + 6, blockSize);
    if (!writeAll(fd, h, sizeof h, 0)) return e4create;
    size = 512;
    return 0;
}

uint64_t MemoFile::headerBytes() const {
    // FoxPro and dBASE III keep a 512-byte header; dBASE IV's header is its first block,
    // at least 512 bytes as dBASE writes it.
    return kind == dbt4 ? std::max<uint64_t>(512, blockSize) : 512;
}

int MemoFile::createLike(const std::string& path, bool exclusive) const {
    if (fd < 0) return e4create;
    std::vector<unsigned char> h(static_cast<size_t>(headerBytes()), 0);
    if (!readAll(fd, h.data(), std::min<size_t>(h.size(), static_cast<size_t>(size)), 0)) return e4read;
    uint32_t first = static_cast<uint32_t>((h.size() + blockSize - 1) / blockSize);
    if (kind == fpt)
        putBe32(h.data(), first);
    else
        putLe32(h.data(), first);
    h.resize(size_t(first) * blockSize, 0);
    int out = sysio::open(path.c_str(), O_RDWR | O_CREAT | (exclusive ? O_EXCL : O_TRUNC), 0666);
    if (out < 0) return e4create;
    bool ok = writeAll(out, h.data(), h.size(), 0);
    if (sysio::close(out) != 0) ok = false;
    return ok ? 0 : e4create;
}

int MemoFile::read(uint32_t block, std::string& text) {
    text.clear();
    if (block == 0) return 0;
    uint64_t offset = uint64_t(block) * blockSize;
    if (offset >= size) return e4memo;
    if (kind == dbt3) {
        // The text runs to the first 0x1A (or the end of the file).
        char chunk[512];
        while (offset < size) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, size - offset));
            if (!readAll(fd, chunk, n, offset)) return e4read;
            const char* end = static_cast<const char*>(std::memchr(chunk, 0x1A, n));
            if (end) {
                text.append(chunk, static_cast<size_t>(end - chunk));
                return 0;
            }
            text.append(chunk, n);
            offset += n;
        }
        return 0;
    }
    unsigned char head[8];
    if (offset + 8 > size || !readAll(fd, head, 8, offset)) return e4memo;
    uint64_t length;
    if (kind == fpt) {
        length = be32(head + 4);
    } else {
        if (head[0] != 0xFF || head[1] != 0xFF || head[2] != 0x08 || head[3] != 0x00) return e4memo;
        length = le32(head + 4);
        if (length < 8) return e4memo;
        length -= 8;
    }
    if (offset + 8 + length > size) return e4memo;
    text.resize(static_cast<size_t>(length));
    if (length && !readAll(fd, &text[0], static_cast<size_t>(length), offset + 8)) return e4read;
    return 0;
}

int MemoFile::blocksOf(uint32_t block, uint32_t& count) {
    count = 0;
    if (block == 0 || kind == dbt3) return 0;
    uint64_t offset = uint64_t(block) * blockSize;
    unsigned char head[8];
    if (offset + 8 > size || !readAll(fd, head, 8, offset)) return 0;
    uint64_t length = kind == fpt ? be32(head + 4) + 8ull : le32(head + 4);
    if (offset + length > size + blockSize) return 0;
    count = static_cast<uint32_t>((length + blockSize - 1) / blockSize);
    return 0;
}

int MemoFile::write(const std::string& text, uint32_t oldBlock, uint32_t& block) {
    block = 0;
    if (text.empty()) return 0;
    if (readOnly) return e4write;
    std::string bytes;
    if (kind == dbt3) {
        bytes = text;
        bytes += "\x1A\x1A";
    } else {
        unsigned char head[8];
        if (kind == fpt) {
            putBe32(head, 1);
            putBe32(head + 4, static_cast<uint32_t>(text.size()));
        } else {
            head[0] = 0xFF; head[1] = 0xFF; head[2] = 0x08; head[3] = 0x00;
            putLe32(head + 4, static_cast<uint32_t>(text.size() + 8));
        }
        bytes.assign(reinterpret_cast<char*>(head), 8);
        bytes += text;
    }
    uint64_t needed = (bytes.size() + blockSize - 1) / blockSize;
    uint32_t oldBlocks = 0;
    blocksOf(oldBlock, oldBlocks);
    uint32_t target;
    // A memo is rewritten in its old place only when that place lies wholly past the header:
    // a damaged block number (or a block size that puts its block inside the header) must
    // never make a write overwrite the header.
    if (oldBlock != 0 && needed <= oldBlocks && uint64_t(oldBlock) * blockSize >= headerBytes()) {
        target = oldBlock;
    } else {
        if (uint64_t(nextFree) + needed > 0xFFFFFFFFu) return e4write;
        // nextFree lies at the end of the file (see open), past the header.
        if (uint64_t(nextFree) * blockSize < headerBytes()) return e4memo;
        target = nextFree;
        nextFree += static_cast<uint32_t>(needed);
        headerDirty = true;
        bytes.resize(static_cast<size_t>(needed * blockSize), '\0');
    }
    uint64_t offset = uint64_t(target) * blockSize;
    if (!writeAll(fd, bytes.data(), bytes.size(), offset)) return e4write;
    size = std::max<uint64_t>(size, offset + bytes.size());
    block = target;
    return 0;
}

int MemoFile::flush() {
    if (fd < 0 || !headerDirty) return 0;
    unsigned char h[4];
    if (kind == fpt)
        putBe32(h, nextFree);
    else
        putLe32(h, nextFree);
    if (!writeAll(fd, h, 4, 0)) return e4write;
    headerDirty = false;
    return 0;
}

int MemoFile::sync() {
    int rc = flush();
    if (rc) return rc;
    return fd >= 0 && sysio::fsync(fd) != 0 ? e4write : 0;
}

}  // namespace xbase
