// Table headers: checking what a file says and writing the header of a new table.
#include <cctype>
#include <cstring>
#include <ctime>
#include <set>

#include "host/xbase/internal/engine.h"

namespace xbase {

namespace {

// Gatekeeper for parseHeader: a first byte outside this list ends the check before any other
// header field is read. buildHeader does not ask here, so a version that layoutFields begins to
// write must also be listed, or the new table could not be opened again.
bool knownVersion(uint8_t v) {
    switch (v) {
    case 0x03:  // dBASE III, dBASE IV, FoxBASE+, FoxPro without memo
    case 0x30:  // Visual FoxPro
    case 0x31:  // Visual FoxPro with auto-increment fields
    case 0x32:  // Visual FoxPro with varchar/varbinary fields
    case 0x43:  // dBASE IV SQL table
    case 0x63:  // dBASE IV SQL system table
    case 0x83:  // dBASE III with DBT memo
    case 0x8B:  // dBASE IV with DBT memo
    case 0xCB:  // dBASE IV SQL table with memo
    case 0xF5:  // FoxPro 2.x with FPT memo
    case 0xFB:  // FoxBASE with memo
        return true;
    default:
        return false;
    }
}

// 'M' counts as a memo under every version, while 'G' and 'P' depend on layout.dbtMemo(), so for
// those two the answer can change with the table's version.
bool isMemoType(char type, const TableLayout& layout) {
    if (type == 'M') return true;
    // General and picture fields live in the memo file of FoxPro tables.
    return (type == 'G' || type == 'P') && !layout.dbtMemo();
}

}  // namespace

bool TableLayout::hasMemo() const {
    for (const FieldLayout& f : fields)
        if (isMemoType(f.type, *this)) return true;
    return false;
}

bool parseHeader(const unsigned char* bytes, size_t available, uint64_t fileSize, TableLayout& layout,
                 std::string& reason) {
    // The layout starts empty, so nothing from an earlier table survives. After a refusal it holds
    // whatever was read up to that point, and only a true result makes it usable.
    layout = TableLayout();
    if (fileSize < 32 || available < 32) {
        reason = "truncated header";
        return false;
    }
    layout.version = bytes[0];
    if (!knownVersion(layout.version)) {
        reason = "unknown version byte";
        return false;
    }
    layout.recordCount = le32(bytes + 4);
    layout.headerLength = le16(bytes + 8);
    layout.recordLength = le16(bytes + 10);
    layout.flags = bytes[28];
    layout.codePage = bytes[29];
    // The smallest header is 33 bytes: the 32 fixed ones and one more for the terminator. The
    // upper bound uses the size of the file, not the number of bytes handed in.
    if (layout.headerLength < 33 || layout.headerLength > fileSize) {
        reason = "impossible header length";
        return false;
    }
    // The caller may pass only the start of the file. The descriptor loop reads up to
    // headerLength, so all of those bytes must be present before it runs.
    if (available < layout.headerLength) {
        reason = "truncated header";
        return false;
    }
    // A record needs its deletion flag and at least one byte of data.
    if (layout.recordLength < 2) {
        reason = "impossible record length";
        return false;
    }
    const bool vfp = layout.visualFoxPro();
    // Field offsets start at 1 because byte 0 of a record is the deletion flag.
    unsigned offset = 1;
    size_t pos = 32;
    // The list ends at 0x0D or at the header length, whichever comes first, so a header without
    // the terminator is accepted when its descriptors fill it exactly.
    while (pos < layout.headerLength && bytes[pos] != 0x0D) {
        // A descriptor must fit whole. With a header length of 70 and no terminator at 64, the
        // second descriptor would end at 96 and is refused, which keeps the reads through d inside
        // the header.
        if (pos + 32 > layout.headerLength) {
            reason = "field descriptor past the header";
            return false;
        }
        const unsigned char* d = bytes + pos;
        FieldLayout f;
        // The name ends at the first zero byte or after 11 bytes. Trailing blanks are then dropped
        // and letters upper-cased, so a name made only of blanks counts as missing.
        size_t n = 0;
        while (n < 11 && d[n] != 0) ++n;
        f.name.assign(reinterpret_cast<const char*>(d), n);
        while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
        for (char& c : f.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (f.name.empty()) {
            reason = "field without a name";
            return false;
        }
        f.type = static_cast<char>(std::toupper(d[11]));
        f.length = d[16];
        f.decimals = d[17];
        // Character fields wider than 255 keep the high byte of the width in the decimals byte.
        if (f.type == 'C' && !vfp) {
            // A stored width of 44 with a decimals byte of 1 gives 44 + 256 = 300. Visual FoxPro
            // tables skip this and keep the decimals byte as it is.
            f.length += 256u * d[17];
            f.decimals = 0;
        }
        f.offset = offset;
        // The sum may equal the record length: a 10-byte field at offset 1 just fits a record of
        // 11. Fields that end before the record does are accepted too.
        if (uint64_t(offset) + f.length > layout.recordLength) {
            reason = "field runs past the record";
            return false;
        }
        offset += f.length;
        layout.fields.push_back(f);
        pos += 32;
    }
    if (layout.fields.empty()) {
        reason = "no fields";
        return false;
    }
    // The product is taken in 64 bits because a 32-bit count times a 16-bit length can exceed 32
    // bits. A header of 97 bytes with 10 records of 20 needs 297 bytes; a longer file passes, so
    // trailing bytes do no harm.
    if (uint64_t(layout.headerLength) + uint64_t(layout.recordCount) * layout.recordLength > fileSize) {
        reason = "record count beyond the end of the file";
        return false;
    }
    return true;
}

// Writes three bytes: year, month, day. tm_year counts from 1900 and tm_mon from 0, so 5 March
// 2024 becomes 124, 3, 5.
void putToday(unsigned char* p) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    p[0] = static_cast<unsigned char>(local.tm_year % 256);
    p[1] = static_cast<unsigned char>(local.tm_mon + 1);
    p[2] = static_cast<unsigned char>(local.tm_mday);
}

std::vector<unsigned char> buildHeader(const TableLayout& layout) {
    // One 32-byte block, one 32-byte descriptor per field and the terminator. Everything starts as
    // zero, so bytes not set below stay zero.
    std::vector<unsigned char> h(32 + 32 * layout.fields.size() + 1, 0);
    h[0] = layout.version;
    putToday(&h[1]);
    putLe32(&h[4], layout.recordCount);
    // The header length comes from the buffer built here, not from layout.headerLength;
    // layoutFields computes the same sum.
    putLe16(&h[8], static_cast<unsigned>(h.size()));
    putLe16(&h[10], layout.recordLength);
    h[28] = layout.flags;
    h[29] = layout.codePage;
    size_t pos = 32;
    for (const FieldLayout& f : layout.fields) {
        // At most 10 bytes are copied, so the 11th byte of the name stays zero and ends it.
        std::memcpy(&h[pos], f.name.data(), f.name.size() < 10 ? f.name.size() : 10);
        h[pos + 11] = static_cast<unsigned char>(f.type);
        putLe32(&h[pos + 12], f.offset);
        h[pos + 16] = static_cast<unsigned char>(f.length & 0xFF);
        // For 'C' this byte carries the high part of the width, the reverse of what parseHeader
        // does: 300 is stored as 44 and 1.
        h[pos + 17] = static_cast<unsigned char>(f.type == 'C' ? f.length >> 8 : f.decimals);
        pos += 32;
    }
    h[pos] = 0x0D;
    return h;
}

// Turns the caller's definitions into a layout for buildHeader, stopping at the first bad one. On
// failure errorNumber says what was wrong, and the layout may already hold the fields before it.
bool layoutFields(const FIELD4INFO* fields, TableLayout& layout, int& errorNumber, std::string& detail) {
    layout.fields.clear();
    unsigned offset = 1;
    std::set<std::string> names;
    for (const FIELD4INFO* fi = fields; fi && fi->name; ++fi) {
        FieldLayout f;
        f.name = fi->name;
        for (char& c : f.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Set before the checks, so that a refusal leaves the name of the field concerned in
        // detail.
        detail = f.name;
        bool nameOk = !f.name.empty() && f.name.size() <= 10 &&
                      (std::isalpha(static_cast<unsigned char>(f.name[0])) || f.name[0] == '_');
        for (char c : f.name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') nameOk = false;
        // Names are compared after upper-casing, so "Name" and "NAME" are duplicates. The insert
        // runs only for a well-formed name.
        if (!nameOk || !names.insert(f.name).second) {
            errorNumber = e4fieldName;
            return false;
        }
        f.type = static_cast<char>(std::toupper(fi->type & 0xFF));
        int len = fi->len;
        int dec = fi->dec;
        bool lenOk = true;
        switch (f.type) {
        case 'C':
            lenOk = len >= 1 && len <= 254;
            dec = 0;
            break;
        case 'N':
        case 'F':
            // Decimals need room for the point and a digit before it: width 5 allows 3 decimals (3
            // < 4) but not 4.
            lenOk = len >= 1 && len <= 20 && dec >= 0 && dec <= 15 && (dec == 0 || dec < len - 1);
            break;
        case 'D':
            // The caller's width and decimals are ignored for 'D', 'L' and 'M', whose sizes are
            // fixed.
            len = 8;
            dec = 0;
            break;
        case 'L':
            len = 1;
            dec = 0;
            break;
        case 'M':
            len = 10;
            dec = 0;
            break;
        default:
            errorNumber = e4fieldType;
            return false;
        }
        if (!lenOk) {
            errorNumber = e4fieldLen;
            return false;
        }
        f.length = static_cast<unsigned>(len);
        f.decimals = dec;
        f.offset = offset;
        offset += f.length;
        layout.fields.push_back(f);
    }
    // An empty or null definition list ends here, with no field name to report.
    if (layout.fields.empty()) {
        detail.clear();
        errorNumber = e4fieldLen;
        return false;
    }
    // By now offset is the full record length, deletion flag included. buildHeader stores it in 16
    // bits, so it must stay below 65536.
    if (offset > 65500) {
        errorNumber = e4len;
        return false;
    }
    layout.recordLength = offset;
    layout.headerLength = static_cast<unsigned>(32 + 32 * layout.fields.size() + 1);
    layout.recordCount = 0;
    layout.codePage = 0x01;
    layout.flags = 0;
    // hasMemo may run before the version is set, because 'M' is the only memo type the switch
    // above lets through and its test does not look at the version.
    layout.version = layout.hasMemo() ? 0xF5 : 0x03;
    return true;
}

}  // namespace xbase
