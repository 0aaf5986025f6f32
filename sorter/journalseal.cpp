/*
 * Puts a CRC-32 in front of each line of the journal's text and, on the way back, checks and
 * strips it. Sealing and unsealing both go through checksumOf, so the two directions agree on the
 * digits. Unsealing stops with a BaseError at the first bad line, so a caller gets the whole text
 * or none of it.
 */
#include "sorter/journalseal.h"

#include <cstdint>

#include "foundation/baseerror.h"

namespace {

// The CRC-32 (polynomial 0xEDB88320, bits reflected) by tables of 256 entries: of[0] for a
// byte at a time, of[k] for a byte followed by k zero bytes, so that eight bytes take one
// step of eight lookups.
struct CrcTables {
    std::uint32_t of[8][256];
    CrcTables() {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t crc = n;
            // The subtraction gives a mask of all ones when the low bit is set and zero otherwise,
            // so the polynomial is applied without a branch.
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            of[0][n] = crc;
        }
        // Needs of[0] complete, since each further table looks up entries of it at arbitrary
        // places.
        for (std::uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 8; ++k) of[k][n] = (of[k - 1][n] >> 8) ^ of[0][of[k - 1][n] & 0xFFu];
    }
};

// Four bytes as a little-endian word, on any machine.
inline std::uint32_t wordAt(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint32_t crc32(const std::string& text) {
    static const CrcTables table;
    const auto& of = table.of;
    std::uint32_t crc = 0xFFFFFFFFu;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t low = wordAt(p) ^ crc, high = wordAt(p + 4);
        // The first byte has seven more after it in this step, hence of[7]; the last has none,
        // hence of[0].
        crc = of[7][low & 0xFFu] ^ of[6][(low >> 8) & 0xFFu] ^ of[5][(low >> 16) & 0xFFu] ^ of[4][low >> 24] ^
              of[3][high & 0xFFu] ^ of[2][(high >> 8) & 0xFFu] ^ of[1][(high >> 16) & 0xFFu] ^ of[0][high >> 24];
    }
    for (; n > 0; --n, ++p) crc = (crc >> 8) ^ of[0][(crc ^ *p) & 0xFFu];
    return ~crc;
}

// The CRC-32 of the line in eight upper-case hexadecimal digits ("%08X").
std::string checksumOf(const std::string& line) {
    static const char digits[] = "0123456789ABCDEF";
    const std::uint32_t crc = crc32(line);
    std::string hex(8, '0');
    // Highest digit first: i = 0 shifts by 28, i = 7 by 0, and leading zeros stay.
    for (int i = 0; i < 8; ++i) hex[static_cast<size_t>(i)] = digits[(crc >> (28 - 4 * i)) & 0x0Fu];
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
        // A last line without a line end is sealed too and gains one: "a\nb" becomes two complete
        // lines.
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
        // Unsigned, so that bytes from 0x80 on compare as large values, not negative ones; a
        // carriage return is refused too.
        for (unsigned char c : line)
            if (c < 0x20 || c >= 0x7F) throw damaged(number, "holds a byte that the journal never holds");
        // The length test must come first, as it guards the index and the substr; a sealed empty
        // line has nine characters and passes it.
        if (line.size() <= checksumWidth || line[checksumWidth] != ' ' ||
            line.compare(0, checksumWidth, checksumOf(line.substr(checksumWidth + 1))) != 0)
            throw damaged(number, "does not match its checksum");
        out += line.substr(checksumWidth + 1) + "\n";
        start = end + 1;
    }
    return out;
}
