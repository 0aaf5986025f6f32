#pragma once
// Inside the table engine: the layouts of tables and memo files and the objects behind the
// handles of xbase.h. Only the engine's sources and its tests include this header.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>

#include "host/runtime/bytebuffer.h"

#include "host/xbase/xbase.h"

namespace xbase {

// One field as the header describes it.
struct FieldLayout {
    std::string name;      // upper case as stored, without padding
    char type = 'C';       // as stored ('F' stays 'F' here)
    unsigned offset = 0;   // in the record; 1 is the first byte after the deletion flag
    unsigned length = 0;
    int decimals = 0;
};

// What the header of a table says, once checked.
struct TableLayout {
    uint8_t version = 0x03;
    uint32_t recordCount = 0;
    unsigned headerLength = 0;
    unsigned recordLength = 0;
    uint8_t flags = 0;      // byte 28: 0x01 production index, 0x02 memo (Visual FoxPro)
    uint8_t codePage = 0;   // byte 29
    std::vector<FieldLayout> fields;

    bool hasMemo() const;
    // Visual FoxPro (0x30, 0x31, 0x32): binary memo pointers and a backlink after the descriptors.
    bool visualFoxPro() const { return version == 0x30 || version == 0x31 || version == 0x32; }
    // dBASE memo file (.DBT) rather than FoxPro (.FPT).
    bool dbtMemo() const { return version == 0x83 || version == 0x8B || version == 0xCB; }
};

// Checks the first bytes of a file (at least 32, up to the header length) against the file
// size. True with the layout filled in when they describe a sound table; false with a short
// reason otherwise. Never reads outside the bytes given.
bool parseHeader(const unsigned char* bytes, size_t available, uint64_t fileSize, TableLayout& layout,
                 std::string& reason);
// The header of a new table in the layout this engine writes.
std::vector<unsigned char> buildHeader(const TableLayout& layout);
// Today's date in the three bytes of a header's date of last update (year since 1900, month, day).
void putToday(unsigned char* p);
// Validates definitions and lays them out; false with the error number on a bad definition.
bool layoutFields(const FIELD4INFO* fields, TableLayout& layout, int& errorNumber, std::string& detail);

// The DOS name of the memo file of a table, from the table's DOS name (extension included):
// see "Memo file names" in xbase.h. dbt: a dBASE memo file (.DBT), else FoxPro's (.FPT).
std::string memoName(const std::string& tableDosName, bool dbt);
// The DOS name with ".DBF" added when its last part has no extension.
std::string tableName(const std::string& dosName);

// The whole count of bytes at the offset, or false (end of file or an error); EINTR is retried.
bool readAll(int fd, void* buffer, size_t count, uint64_t offset);
bool writeAll(int fd, const void* buffer, size_t count, uint64_t offset);
// Opens the file read-write, or read-only when readOnly is set or the file may not be written
// (readOnly is then set). The descriptor, or -1 with errno set.
int openForUpdate(const std::string& hostPath, bool& readOnly);

// Little-endian and big-endian helpers.
inline uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
inline uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t be32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
inline uint16_t be16(const unsigned char* p) { return uint16_t((p[0] << 8) | p[1]); }
inline void putLe32(unsigned char* p, uint32_t v) { p[0] = v; p[1] = v >> 8; p[2] = v >> 16; p[3] = v >> 24; }
inline void putLe16(unsigned char* p, unsigned v) { p[0] = v; p[1] = v >> 8; }
inline void putBe32(unsigned char* p, uint32_t v) { p[0] = v >> 24; p[1] = v >> 16; p[2] = v >> 8; p[3] = v; }
inline void putBe16(unsigned char* p, unsigned v) { p[0] = v >> 8; p[1] = v; }

// The memo file of a table (FoxPro FPT or dBASE DBT).
class MemoFile {
public:
    enum Kind { fpt, dbt3, dbt4 };
    ~MemoFile();
    // Opens an existing memo file and reads its header; an error number or 0.
    int open(const std::string& hostPath, bool readOnly, Kind kind);
    // Writes a new, empty FPT file. exclusive: an existing file of that name is kept and the
    // create fails (safe create); otherwise it is replaced.
    int create(const std::string& hostPath, unsigned blockSize, bool exclusive);
    // Writes a new, empty memo file of this open file's kind, block size and header bytes
    // (only the next free block differs), as create does.
    int createLike(const std::string& newHostPath, bool exclusive) const;
    void close();
    // The text of the memo that starts at the block; an error number or 0.
    int read(uint32_t block, std::string& text);
    // Writes a text: in place when it fits the old blocks, else at the end. block := where.
    // An empty text gives block 0 (no memo).
    int write(const std::string& text, uint32_t oldBlock, uint32_t& block);
    int flush();
    int sync();
    const std::string& path() const { return hostPath; }

private:
    int blocksOf(uint32_t block, uint32_t& count);
    // Bytes at the start of the file that belong to its header, never to a memo.
    uint64_t headerBytes() const;
    std::string hostPath;
    int fd = -1;
    Kind kind = fpt;
    unsigned blockSize = 64;
    uint32_t nextFree = 0;
    uint64_t size = 0;
    bool readOnly = false;
    bool headerDirty = false;
};

// The record cache: a window of consecutive records read in one call.
struct ReadWindow {
    long first = 0;             // record number of the first record held; 0 = empty
    long count = 0;
    runtime::ByteBuffer bytes;
    void clear() { first = 0; count = 0; }
    bool holds(long recNo) const { return first && recNo >= first && recNo < first + count; }
};

// Records written under the whole-file lock, held back and written together: a run of
// consecutive records. endMark: the run ends with appended records, so the end-of-file mark
// follows it.
struct WriteBuffer {
    long first = 0;             // record number of the first record held; 0 = empty
    long count = 0;
    bool endMark = false;
    long firstAppended = 0;     // the first record of the run that is not yet in the file; 0 = none
    runtime::ByteBuffer bytes;
    bool holds(long recNo) const { return first && recNo >= first && recNo < first + count; }
};

}  // namespace xbase

struct FIELD4 {
    DATA4* data = nullptr;
    xbase::FieldLayout layout;
    char reportedType = 'C';
    // Memo state for the current record.
    bool memo = false;
    bool memoLoaded = false;
    bool memoChanged = false;
    std::string memoText;
};

struct DATA4 {
    CODE4* code = nullptr;
    std::string dosName;
    std::string hostPath;
    int fd = -1;
    bool readOnly = false;
    pid_t owner = 0;            // the process that opened it (a forked child inherits the memory, not the locks)
    dev_t device = 0;
    ino_t inode = 0;
    xbase::TableLayout layout;
    std::vector<FIELD4> fields;
    xbase::MemoFile* memo = nullptr;

    std::vector<char> record;   // recordLength bytes + a terminating NUL
    long recNo = 1;
    long recCount = 0;          // as this handle knows it
    long long opening = 0;          // d4opening: this opening of the table, unique in the process
    long rewrittenFrom = LONG_MAX;  // d4rewrittenFrom: the first record written over since the open
    bool atEof = true;
    bool atBof = true;
    bool changed = false;
    bool appending = false;     // between d4appendStart and d4append
    bool headerDirty = false;   // date of last update (and maybe the count) to be written
    bool countDirty = false;    // this handle changed the record count and has not written it
    bool writeFailed = false;   // a write to the file failed: its contents are not to be trusted
    bool lockedAll = false;
    bool lockedAppend = false;
    xbase::ReadWindow window;
    xbase::WriteBuffer pending; // only while lockedAll
    DATA4* next = nullptr;      // the environment's list of open tables
    DATA4* nextInProcess = nullptr;  // every open table of the process, across environments
};

namespace xbase {
// The memo block that the field of the current record points to; 0 = no memo.
uint32_t memoBlock(FIELD4* f);
}  // namespace xbase

struct CODE4::Internal {
    DATA4* first = nullptr;
};

struct SORT4::Internal {
    std::vector<unsigned char> bytes;   // entries: key, other, record number
    std::vector<size_t> order;
    size_t entryLength = 0;
    size_t next = 0;
    bool sorted = false;
    CODE4* code = nullptr;
};
