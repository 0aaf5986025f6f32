// The DBF tables of the floor (bench/sortpass_floor.cpp), read whole into memory and written
// whole: no engine, no locks, no memo files. Enough for the listing, tag and disk tables that
// bench/sortpass_bench.py generates.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace floorbench {

// A failed system call or a table the floor cannot read; main reports it and exits 1.
struct Failure {
    std::string text;
};

// One field of a record: its first byte within the record image (the deletion flag is byte 0).
struct Field {
    std::size_t offset = 0;
    std::size_t width = 0;
};

// Memory that the tables read into and write from, kept from one table to the next: a fresh
// buffer per listing would cost a page fault and the zeroing of every page, which a pass
// need not make.
struct Buffers {
    std::vector<char> in, out;
};

class Table {
public:
    // Reads the whole file at dirFd/name (dirFd may be AT_FDCWD) into `storage`, whose memory
    // the table keeps until release() gives it back; throws Failure.
    static Table read(int dirFd, const std::string& name, std::vector<char> storage = {});
    // The memory the table was read into, for the next read.
    std::vector<char> release() { return std::move(data_); }

    std::size_t count() const { return count_; }
    std::size_t recordLength() const { return recordLength_; }
    const char* record(std::size_t i) const { return data_.data() + headerLength_ + i * recordLength_; }
    bool deleted(const char* record) const { return record[0] == '*'; }
    // The field of that name; throws Failure when the table has none.
    Field field(std::string_view name) const;
    // The field's stored bytes in a record, blanks included.
    static std::string_view raw(const char* record, Field f) { return {record + f.offset, f.width}; }
    // The field's text, blanks stripped at both ends.
    static std::string_view text(const char* record, Field f);

    // Writes this table's header (record count and date of today) followed by the records and
    // the end-of-file mark to dirFd/name in one write, flushes it to disk and closes it.
    // Returns the bytes written. `out` holds the table's bytes on the way.
    std::size_t writeFlushed(int dirFd, const std::string& name, const std::vector<const char*>& records,
                             std::vector<char>& out) const;

private:
    std::vector<char> data_;  // data_.size() may exceed the file's size_: memory kept for reuse
    std::size_t size_ = 0, count_ = 0, headerLength_ = 0, recordLength_ = 0;
    std::vector<std::pair<std::string, Field>> fields_;
};

// Throws Failure with the call's name, the path and the system's text for errno.
[[noreturn]] void fail(const std::string& call, const std::string& path);

}  // namespace floorbench
