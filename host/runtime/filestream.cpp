// The file streams: a stream buffer on a host file (DOS text-mode input), and input and output
// file streams on DOS paths.
#include "host/runtime/runtime.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/runtime/internal/hostpath.h"
#include "host/runtime/sysio.h"

namespace runtime {
using detail::hostOf;

// Moves bytes between a descriptor and the standard streams, dropping the carriage return of each
// CR LF pair in text input. InputFile and OutputFile own a FileStreamBuffer made by openBuffer and
// detach it on close. Output gathers in out_ until overflow, sync or close sends it through
// flushOut. A failure is sticky: failed_ is never cleared here, and error_ keeps the first errno
// of a failed read or write.
FileStreamBuffer::FileStreamBuffer(int fd, bool textInput) : fd_(fd), text_(textInput) {
    setg(in_, in_, in_);
    setp(out_, out_ + sizeof out_);
}

FileStreamBuffer::~FileStreamBuffer() { close(); }

bool FileStreamBuffer::flushOut() {
    const char* data = pbase();
    std::ptrdiff_t length = pptr() - pbase();
    while (length > 0 && !failed_) {
        ssize_t written = sysio::write(fd_, data, static_cast<std::size_t>(length));
        if (written < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            if (error_ == 0) error_ = errno;
            break;
        }
        data += written;
        length -= written;
    }
    // The buffer is emptied even after a failure, so bytes that could not be written are dropped,
    // not tried again.
    setp(out_, out_ + sizeof out_);
    return !failed_;
}

FileStreamBuffer::int_type FileStreamBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (fd_ < 0) return traits_type::eof();
    char raw[sizeof in_];
    ssize_t got;
    do {
        // One byte less than in_ holds, because a carriage return kept from the previous read may
        // be stored in front of this one's bytes.
        got = sysio::read(fd_, raw, sizeof raw - 1);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        failed_ = true;
        if (error_ == 0) error_ = errno;
    }
    std::size_t stored = 0;
    if (got <= 0) {
        if (!pendingReturn_) return traits_type::eof();
        pendingReturn_ = false;
        in_[stored++] = '\r';  // a lone carriage return at the end of the file
    } else if (!text_) {
        std::memcpy(in_, raw, static_cast<std::size_t>(got));
        stored = static_cast<std::size_t>(got);
    } else {
        // A carriage return is held back until the next byte is known, even across reads: "a\r"
        // then "\nb" gives "a" and "\nb", while "\r\r\n" gives "\r\n".
        for (ssize_t i = 0; i < got; ++i) {
            if (pendingReturn_) {
                pendingReturn_ = false;
                if (raw[i] != '\n') in_[stored++] = '\r';
            }
            if (raw[i] == '\r')
                pendingReturn_ = true;
            else
                in_[stored++] = raw[i];
        }
        // Returning no bytes would look like the end of the file. The second call starts with a
        // return pending and so stores at least one byte or ends the input: it goes no deeper.
        if (stored == 0) return underflow();  // only a carriage return arrived
    }
    setg(in_, in_, in_ + stored);
    return traits_type::to_int_type(*gptr());
}

FileStreamBuffer::int_type FileStreamBuffer::overflow(int_type c) {
    if (fd_ < 0 || !flushOut()) return traits_type::eof();
    // The flush has just emptied the buffer, so the character fits. With eof as argument the call
    // only flushes, and not_eof turns that into a success value.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int FileStreamBuffer::sync() {
    if (fd_ < 0) return 0;
    return flushOut() ? 0 : -1;
}

bool FileStreamBuffer::close() {
    // A repeated close does nothing and gives the earlier outcome again.
    if (fd_ < 0) return !failed_;
    int saved = 0;
    if (!flushOut()) saved = errno;
    if (sysio::close(fd_) != 0 && saved == 0) {
        failed_ = true;
        saved = errno;
    }
    fd_ = -1;
    setg(in_, in_, in_);
    if (failed_) errno = saved != 0 ? saved : EIO;
    return !failed_;
}

namespace {

std::unique_ptr<FileStreamBuffer> openBuffer(const std::string& dosPath, int flags, bool textInput) {
    std::string path;
    if (!hostOf(dosPath.c_str(), path)) return nullptr;
    int fd = sysio::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    // Opening a directory for reading succeeds and only the reads would fail, so it is refused
    // here with EISDIR.
    if ((flags & O_ACCMODE) == O_RDONLY) {
        struct stat info;
        if (sysio::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            sysio::close(fd);
            errno = EISDIR;
            return nullptr;
        }
    }
    return std::make_unique<FileStreamBuffer>(fd, textInput);
}

}  // namespace

InputFile::InputFile(const std::string& dosPath, bool textMode)
    : std::istream(nullptr), buffer_(openBuffer(dosPath, O_RDONLY, textMode)) {
    if (buffer_ != nullptr) {
        // The stream was built on a null buffer, which sets badbit; attaching the real one also
        // clears that state.
        rdbuf(buffer_.get());
    } else {
        error_ = errno;
        setstate(std::ios::failbit);
    }
}

InputFile::~InputFile() { close(); }

int InputFile::error() const { return buffer_ != nullptr ? buffer_->error() : error_; }

void InputFile::close() {
    if (buffer_ == nullptr) return;
    buffer_->close();
    // The error is copied before the buffer goes, so that error() still answers after the close.
    error_ = buffer_->error();
    rdbuf(nullptr);
    buffer_.reset();
    setstate(std::ios::failbit);
}

OutputFile::OutputFile(const std::string& dosPath, Mode mode)
    : std::ostream(nullptr),
      buffer_(openBuffer(dosPath, O_WRONLY | O_CREAT | (mode == append ? O_APPEND : O_TRUNC), false)) {
    if (buffer_ != nullptr) rdbuf(buffer_.get());
    else setstate(std::ios::failbit);
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::close() {
    if (buffer_ == nullptr) return false;
    int saved = errno;
    bool written = buffer_->close();
    // bad() also catches a failure the stream noticed before this close.
    bool ok = written && !bad();
    if (!ok) {
        saved = errno;
        setstate(std::ios::badbit);
    }
    // Detached before it is destroyed, so the stream never points at a freed buffer.
    rdbuf(nullptr);
    buffer_.reset();
    errno = saved;
    return ok;
}

}  // namespace runtime
