/*
 * Reads a DBF file whole into memory, checks its header against the bytes that arrived, and writes
 * a chosen set of records back out under the same header. One block holds header and records;
 * record pointers and field views point into it, so they hold only while that block lives. Writing
 * copies the header from the block too, so a table must still own it then.
 */
#include "bench/floor_table.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace floorbench {

namespace {

// Low byte first: 2C 01 00 00 gives 44 + 256 = 300. Unsigned bytes keep values from 0x80 up from
// turning negative, and the top byte is widened before its shift so that it cannot run into an
// int's sign bit.
std::uint32_t u32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::uint16_t u16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

void putU32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);  // only after a failure: the result is of no use then
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes and reports the result: a close can be the first to report a failed write.
    int close() {
        // Forgotten before the close, so that the destructor does not close the same number again,
        // even when this close fails.
        int fd = fd_;
        fd_ = -1;
        return ::close(fd);
    }

private:
    int fd_;
};

}  // namespace

void fail(const std::string& call, const std::string& path) {
    throw Failure{call + " " + path + ": " + std::strerror(errno)};
}

// Grows a buffer to at least n bytes; its bytes are written over before they are read, and
// only growth zeroes memory.
static char* room(std::vector<char>& buffer, std::size_t n) {
    if (buffer.size() < n) buffer.resize(n);
    return buffer.data();
}

Table Table::read(int dirFd, const std::string& name, std::vector<char> storage) {
    Descriptor fd(::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fail("open", name);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) fail("fstat", name);
    Table t;
    t.data_ = std::move(storage);
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    char* data = room(t.data_, size);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd.get(), data + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("read", name);
        // The file ended sooner than fstat said; the checks below go by the bytes that came.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < 32) throw Failure{name + ": not a DBF table"};
    t.size_ = got;
    t.count_ = u32(&t.data_[4]);
    t.headerLength_ = u16(&t.data_[8]);
    t.recordLength_ = u16(&t.data_[10]);
    // The order matters: the earlier tests keep the division from a zero divisor and the
    // subtraction from wrapping. With 1000 bytes, a header of 97 and records of 100, 903 / 100 =
    // 9, so a count of 10 is refused.
    if (t.headerLength_ < 33 || t.recordLength_ < 1 || t.headerLength_ > got ||
        (got - t.headerLength_) / t.recordLength_ < t.count_)
        throw Failure{name + ": damaged DBF header"};
    // Offsets are summed from the widths: fields of 10 and 12 bytes start at 1 and 11, and the sum
    // ends at 23, the least record length accepted.
    std::size_t offset = 1;
    for (std::size_t at = 32; at + 32 <= t.headerLength_ && t.data_[at] != '\r'; at += 32) {
        const char* d = &t.data_[at];
        std::string fieldName(d, strnlen(d, 11));
        Field f{offset, static_cast<unsigned char>(d[16])};
        offset += f.width;
        t.fields_.emplace_back(fieldName, f);
    }
    if (offset > t.recordLength_) throw Failure{name + ": fields wider than the record"};
    return t;
}

// The match is exact, case included; of two fields with one name the first wins.
Field Table::field(std::string_view name) const {
    for (const auto& [n, f] : fields_)
        if (n == name) return f;
    throw Failure{"no field " + std::string(name)};
}

std::string_view Table::text(const char* record, Field f) {
    std::string_view s = raw(record, f);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::size_t Table::writeFlushed(int dirFd, const std::string& name, const std::vector<const char*>& records,
                                std::vector<char>& buffer) const {
    const std::size_t size = headerLength_ + records.size() * recordLength_ + 1;
    char* out = room(buffer, size);
    std::memcpy(out, data_.data(), headerLength_);
    std::time_t now = std::time(nullptr);
    std::tm today;
    localtime_r(&now, &today);
    // tm_year counts from 1900, so 2024 is stored as 124; tm_mon counts from 0.
    out[1] = static_cast<char>(today.tm_year);
    out[2] = static_cast<char>(today.tm_mon + 1);
    out[3] = static_cast<char>(today.tm_mday);
    putU32(&out[4], static_cast<std::uint32_t>(records.size()));
    char* at = out + headerLength_;
    for (const char* r : records) {
        std::memcpy(at, r, recordLength_);
        at += recordLength_;
    }
    *at = 0x1A;

    // An existing file is emptied here, before the new bytes are written.
    Descriptor fd(::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) fail("open", name);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd.get(), out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("write", name);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) fail("fsync", name);
    if (fd.close() != 0) fail("close", name);
    return size;
}

}  // namespace floorbench
