// Files that are not sound tables are refused with the engine's report, never read out of bounds.
#include <cstring>
#include <functional>

#include "tests/xbase/support.h"

namespace {

// Builds one good two-record table, alters a copy of its bytes for each case, writes that copy to
// the drive and opens it through the engine. Damage must yield a null handle, the e4data code and
// one exact report, while harmless deviations must open with the expected record count. The tests
// share the fixture's engine state and report text, so both are reset before each damaged case.
// The last test covers paths that cannot be opened, which give a quiet code instead of a report.
class Damaged : public EngineTest {
protected:
    // A sound two-record table's bytes.
    std::string soundTable() {
        DATA4* d = d4create(&code, dos("GOOD").c_str(), listingFields(), nullptr);
        appendEntry(d, "A.ZIP");
        appendEntry(d, "B.ZIP");
        EXPECT_EQ(d4close(d), 0);
        return drive.read("GOOD.DBF");
    }
    // Stores the low byte first, so 0xFFF0 becomes F0 FF. Both bytes must already exist in the
    // string, and v must fit 16 bits.
    static void put16(std::string& b, size_t at, unsigned v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
    }
    static void put32(std::string& b, size_t at, unsigned v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    }
};

TEST_F(Damaged, EveryCaseIsRefusedWithTheReport) {
    const std::string good = soundTable();
    // 32 + 192 + 1 = 225 bytes: the fixed part, six descriptors and the 0x0D terminator. Records
    // of 106 bytes follow.
    const size_t header = 32 + 6 * 32 + 1;
    // Offsets count from the file start. Byte 208 is the sixth field's length; that field starts
    // at 103 in the record, so a length of 200 would end at 303 of 106. The last case keeps 381
    // bytes, which leaves 50 of the second record's 106.
    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
    } cases[] = {
        {"zero-length file", [](std::string) { return std::string(); }},
        {"text file", [](std::string) { return std::string("This is not a table at all, just some text.\n"); }},
        {"truncated header", [](std::string b) { return b.substr(0, 20); }},
        {"header cut inside the descriptors", [&](std::string b) { return b.substr(0, 100); }},
        {"unknown version", [](std::string b) { b[0] = 0x44; return b; }},
        {"header length past the file", [](std::string b) { put16(b, 8, 0xFFF0); return b; }},
        {"header length too small", [](std::string b) { put16(b, 8, 20); return b; }},
        {"record length zero", [](std::string b) { put16(b, 10, 0); return b; }},
        {"record length shorter than the fields", [](std::string b) { put16(b, 10, 50); return b; }},
        {"descriptors past the header", [](std::string b) { b.replace(32 + 6 * 32, 1, 1, 'X'); put16(b, 8, 32 + 6 * 32 + 10); return b; }},
        {"record count beyond the file", [](std::string b) { put32(b, 4, 1000); return b; }},
        {"huge record count", [](std::string b) { put32(b, 4, 0xFFFFFFFF); return b; }},
        {"field running past the record", [](std::string b) { b.replace(32 + 5 * 32 + 16, 1, 1, char(200)); return b; }},
        {"no fields", [](std::string b) { b.replace(32, 1, 1, char(0x0D)); put16(b, 8, 33); return b; }},
        {"records cut off", [&](std::string b) { return b.substr(0, header + 106 + 50); }},
    };
    for (const Case& c : cases) {
        drive.write("BAD.DBF", c.damage(good));
        reports.text().clear();
        // A negative code left by the previous case would make the open fail silently, and the
        // report comparison would then fail.
        error4set(&code, 0);
        DATA4* d = d4open(&code, dos("BAD").c_str());
        EXPECT_EQ(d, nullptr) << c.what;
        if (d) {
            EXPECT_EQ(d4close(d), 0);
        }
        EXPECT_EQ(code.errorCode, e4data) << c.what;
        EXPECT_EQ(reports.text(), "\r\n\r\nError Number  -200\r\nFile is not a Data File\r\nFile Name:\r\n" +
                                      dos("BAD.DBF") + "\r\nPress a key ...")
            << c.what;
    }
}

TEST_F(Damaged, TolerableVariationsOpen) {
    const std::string good = soundTable();
    struct Case {
        const char* what;
        std::function<std::string(std::string)> change;
        long records;
    } cases[] = {
        {"missing end-of-file mark", [](std::string b) { b.pop_back(); return b; }, 2},
        {"longer header (backlink) honoured",
         [](std::string b) {
             // The padding goes in at byte 225, after the terminator, and pushes the records to
             // 488. The header length must be raised to match, or reading would start in the
             // zeros.
             b.insert(32 + 6 * 32 + 1, std::string(263, '\0'));
             put16(b, 8, 32 + 6 * 32 + 1 + 263);
             return b;
         },
         2},
        {"bytes after the last record", [](std::string b) { return b + std::string(50, 'x'); }, 2},
        {"record count lower than the file", [](std::string b) { put32(b, 4, 1); return b; }, 1},
    };
    for (const Case& c : cases) {
        drive.write("VAR.DBF", c.change(good));
        DATA4* d = d4open(&code, dos("VAR").c_str());
        ASSERT_NE(d, nullptr) << c.what;
        EXPECT_EQ(d4recCount(d), c.records) << c.what;
        // The right first name shows that records are read from where the header length says they
        // start.
        EXPECT_EQ(names(d).front(), "A.ZIP") << c.what;
        EXPECT_EQ(d4close(d), 0);
        EXPECT_EQ(code.errorCode, 0) << c.what;
    }
}

TEST_F(Damaged, DirectoryOrMissingMemoIsAnOpenFailure) {
    // With errOpen off, a failed open leaves the positive r4noOpen and prints nothing, which the
    // last check relies on.
    code.errOpen = 0;
    drive.makeDir("ADIR.DBF");
    EXPECT_EQ(d4open(&code, dos("ADIR").c_str()), nullptr);
    EXPECT_EQ(code.errorCode, r4noOpen);
    const FIELD4INFO fields[] = {{"NOTE", 'M', 10, 0}, {nullptr, 0, 0, 0}};
    DATA4* d = d4create(&code, dos("MEMO").c_str(), fields, nullptr);
    EXPECT_EQ(d4close(d), 0);
    // The table itself stays intact; losing only its memo file is enough to make the open fail.
    std::remove(drive.host("MEMO.FPT").c_str());
    EXPECT_EQ(d4open(&code, dos("MEMO").c_str()), nullptr);
    EXPECT_EQ(code.errorCode, r4noOpen);
    EXPECT_TRUE(reports.text().empty());
}

}  // namespace
