#include "sorter/journalseal.h"

#include <cstdint>
#include <cstdio>

#include "foundation/baseerror.h"

namespace {

// The CRC-32 of each byte value (polynomial 0xEDB88320, bits reflected), for a byte at a time.
struct CrcTable {
    std::uint32_t of[256];
    CrcTable() {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t crc = n;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            of[n] = crc;
        }
    }
};

std::uint32_t crc32(const std::string& text) {
    static const CrcTable table;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : text) crc = (crc >> 8) ^ table.of[(crc ^ c) & 0xFFu];
    return ~crc;
}

std::string checksumOf(const std::string& line) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(crc32(line)));
    return hex;
}

const size_t checksumWidth = 8;

}  // namespace

void appendSealedLine(std::string& out, const std::string& line) {
    out += checksumOf(line);
    out += ' ';
    out += line;
    out += '\n';
}

std::string sealedJournal(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        appendSealedLine(out, text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string unsealedJournal(const std::string& sealed, const RWCString& file) {
    auto damaged = [&](size_t number, const char* what) {
        return BaseError("The journal " + file + " is damaged (line " +
                         RWCString(std::to_string(number)) + " " + what + "); it is left as it is.");
    };
    std::string out;
    size_t start = 0;
    for (size_t number = 1; start < sealed.size(); ++number) {
        size_t end = sealed.find('\n', start);
        if (end == std::string::npos) throw damaged(number, "has no line end");
        std::string line = sealed.substr(start, end - start);
        for (unsigned char c : line)
            if (c < 0x20 || c >= 0x7F) throw damaged(number, "holds a byte that the journal never holds");
        if (line.size() <= checksumWidth || line[checksumWidth] != ' ' ||
            line.compare(0, checksumWidth, checksumOf(line.substr(checksumWidth + 1))) != 0)
            throw damaged(number, "does not match its checksum");
        out += line.substr(checksumWidth + 1) + "\n";
        start = end + 1;
    }
    return out;
}
