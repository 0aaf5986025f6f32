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

class Table {
public:
    // Reads the whole file at dirFd/name (dirFd may be AT_FDCWD); throws Failure.
    static Table read(int dirFd, const std::string& name);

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
    // Returns the bytes written.
    std::size_t writeFlushed(int dirFd, const std::string& name, const std::vector<const char*>& records) const;

private:
    std::vector<char> data_;
    std::size_t count_ = 0, headerLength_ = 0, recordLength_ = 0;
    std::vector<std::pair<std::string, Field>> fields_;
};

// Throws Failure with the call's name, the path and the system's text for errno.
[[noreturn]] void fail(const std::string& call, const std::string& path);

}  // namespace floorbench
