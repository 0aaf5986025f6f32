// Standard output in line mode, as the program's progress lines need it on the host.
//
// A write to a closed standard output (a pipe whose reader has gone) fails instead of ending
// the process by SIGPIPE, as such a write failed on DOS and OS/2: the stream goes bad and the
// program decides what that means.
//
// Progress lines carry names, tags and descriptions out of the tables byte for byte, and
// those came from the network. On a terminal every byte but the printable ASCII characters
// and the line end (LF, or CR LF) is shown as the code page 437 glyph that the text screen
// draws for it (UTF-8), so that no such text can send the terminal a control sequence; to a
// file or a pipe the bytes go out as they are.
#include <csignal>
#include <cstdint>
#include <iostream>
#include <streambuf>
#include <string>
#include <unistd.h>

#include "host/terminal/cp437.h"
#include "host/terminal/internal/state.h"

namespace terminal {
namespace detail {
namespace {

class GlyphBuffer : public std::streambuf {
public:
    void attach(std::streambuf* inner) { inner_ = inner; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return put(&ch, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return put(text, static_cast<std::size_t>(count)) ? count : 0;
    }
    int sync() override {
        // A carriage return held back at a flush shows as what it is: nothing follows it yet.
        std::string out;
        if (pendingReturn_) {
            appendUtf8(out, cp437ToUnicode('\r'));
            pendingReturn_ = false;
        }
        if (!forward(out)) return -1;
        return inner_->pubsync();
    }

private:
    bool forward(const std::string& out) {
        return out.empty() || inner_->sputn(out.data(), static_cast<std::streamsize>(out.size())) ==
                                  static_cast<std::streamsize>(out.size());
    }

    bool put(const char* text, std::size_t count) {
        std::string out;
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto byte = static_cast<std::uint8_t>(text[i]);
            if (pendingReturn_) {
                pendingReturn_ = false;
                if (byte == '\n') {
                    out += "\r\n";
                    continue;
                }
                appendUtf8(out, cp437ToUnicode('\r'));
            }
            if (byte == '\r')
                pendingReturn_ = true;
            else if ((byte >= 32 && byte < 127) || byte == '\n')
                out += static_cast<char>(byte);
            else
                appendUtf8(out, cp437ToUnicode(byte));
        }
        return forward(out);
    }

    std::streambuf* inner_ = nullptr;
    bool pendingReturn_ = false;  // a CR at the end of the last write: a line end if LF follows
};

}  // namespace

void standardOutputStart() {
    static bool started = false;
    if (started) return;
    started = true;
    // The standard streams exist from here on, whatever the order of the static objects.
    static std::ios_base::Init streams;
    std::signal(SIGPIPE, SIG_IGN);
    if (!isatty(STDOUT_FILENO)) return;
    // Never destroyed: the streams are flushed at exit after every static object is gone.
    GlyphBuffer& glyphs = GlobalObject<GlyphBuffer>::lasting();
    glyphs.attach(std::cout.rdbuf());
    std::cout.rdbuf(&glyphs);
}

}  // namespace detail
}  // namespace terminal
