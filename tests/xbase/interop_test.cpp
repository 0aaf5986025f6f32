// Tables written by python3-dbf are read field by field; tables the engine writes are read
// back by python3-dbfread.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

#include "tests/xbase/support.h"

namespace {

// The engine and a separate Python process work on the same files in the test drive. runInterop
// hands back that process's output as one string, so a test closes its table before it asks for a
// listing and then compares text.
class Interop : public EngineTest {
protected:
    // Local date in the form the interop header listing prints. Ten characters and the terminator
    // fit the buffer.
    static std::string today() {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &local);
        return text;
    }
    // The length comes from the field, not from a terminator, so the padding blanks stay in the
    // result and the expected values must include them.
    std::string field(DATA4* d, const char* name) { return std::string(f4ptr(d4field(d, name)), f4len(d4field(d, name))); }
    std::string memo(DATA4* d, const char* name) {
        FIELD4* f = d4field(d, name);
        return std::string(f4memoPtr(f), f4memoLen(f));
    }
};

// Both tables hold the same three records, so one set of expectations serves two dialects. Record
// 2 is marked deleted and is still visited by d4skip.
TEST_F(Interop, ReadsDbaseIIIAndVisualFoxProWithMemo) {
    ASSERT_EQ(runInterop("write " + drive.root()), "");
    for (const char* table : {"DB3", "VFP"}) {
        SCOPED_TRACE(table);
        DATA4* d = d4open(&code, dos(table).c_str());
        ASSERT_NE(d, nullptr);
        // The first byte of the table tells the dialects apart: 0x83 is dBASE III with a memo
        // file, 0x30 is Visual FoxPro.
        EXPECT_EQ(d4version(d), std::string(table) == "DB3" ? 0x83 : 0x30);
        EXPECT_EQ(d4recCount(d), 3);
        EXPECT_EQ(d4numFields(d), 5);
        EXPECT_EQ(f4type(d4field(d, "QTY")), 'N');
        EXPECT_EQ(f4decimals(d4field(d, "QTY")), 2);
        EXPECT_EQ(f4type(d4field(d, "NOTE")), 'M');
        EXPECT_GE(d4top(d), 0);
        EXPECT_FALSE(d4deleted(d));
        EXPECT_EQ(field(d, "NAME"), "alpha     ");
        EXPECT_EQ(field(d, "QTY"), " 1.50");
        EXPECT_EQ(field(d, "WHEN"), "19950102");
        EXPECT_EQ(field(d, "OK"), "T");
        EXPECT_EQ(memo(d, "NOTE"), "memo one");
        // Built once on record 1 and used again after the skip: it yields 1.5 here and -2 on
        // record 2, so it follows the current record instead of keeping a value.
        Field4 qty(d, "QTY");
        EXPECT_DOUBLE_EQ(qty.toDouble(), 1.5);
        EXPECT_GE(d4skip(d, 1), 0);
        EXPECT_TRUE(d4deleted(d));
        EXPECT_EQ(field(d, "NAME"), "beta      ");
        EXPECT_EQ(qty.toLong(), -2);
        EXPECT_EQ(memo(d, "NOTE"), std::string(1000, 'x'));
        EXPECT_GE(d4skip(d, 1), 0);
        EXPECT_EQ(field(d, "NAME"), "gamma     ");
        EXPECT_EQ(field(d, "WHEN"), "20261231");
        EXPECT_EQ(memo(d, "NOTE"), "");
        // Stepping past record 3 is no error: the result is not negative, and d4eof tells that the
        // end was reached.
        EXPECT_GE(d4skip(d, 1), 0);
        EXPECT_TRUE(d4eof(d));
        EXPECT_EQ(d4close(d), 0);
    }
    // The listing layout, every field of every record.
    DATA4* d = d4open(&code, dos("FPLAYOUT").c_str());
    ASSERT_NE(d, nullptr);
    // One byte for the deletion mark, then the six field widths: 106 in all.
    EXPECT_EQ(d4recWidth(d), 1u + 2 + 12 + 4 + 8 + 76 + 3);
    std::vector<std::string> rows;
    // Any result but 0 ends the loop, so the step past the last record stops it before a row is
    // built.
    for (int step = d4top(d); step == 0; step = d4skip(d, 1)) {
        std::string row = d4deleted(d) ? "*" : " ";
        for (const char* name : {"ENTRYTYPE", "DOSNAME", "SIZE", "DATE", "DESCRIPTIO", "DLCOUNT"}) {
            std::string value = field(d, name);
            // For an all-blank value find_last_not_of gives npos, and npos + 1 wraps to 0, so the
            // whole value is erased. "  12" keeps its leading blanks because the cut is at the
            // right end.
            value.erase(value.find_last_not_of(' ') + 1);
            row += "|" + value;
        }
        rows.push_back(row);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{
                        " | 1|A.ZIP|  12|19991231|First file|  3",
                        " | 2||   0||continued|  0",   // python3-dbf stores the text without its leading blanks
                        " | 1|\xB0.ZIP|9999|20000101|Box \xB0|999",
                    }));
    EXPECT_EQ(d4close(d), 0);
    EXPECT_EQ(code.errorCode, 0);
    EXPECT_TRUE(reports.text().empty());
}

// Covers two cases in memo files the engine did not create: record 3 gets its first text, and
// record 1 has "memo one" replaced by a shorter one. There is no explicit flush, so moving to
// another record and closing must bring the changes to disk.
TEST_F(Interop, MemoWrittenIntoForeignMemoFilesReadsBack) {
    ASSERT_EQ(runInterop("write " + drive.root()), "");
    for (const char* table : {"DB3", "VFP"}) {
        SCOPED_TRACE(table);
        DATA4* d = d4open(&code, dos(table).c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d4go(d, 3), 0);
        EXPECT_EQ(f4memoAssign(d4field(d, "NOTE"), "now set", 7), 0);
        EXPECT_EQ(d4go(d, 1), 0);
        EXPECT_EQ(f4memoAssign(d4field(d, "NOTE"), "one", 3), 0);
        EXPECT_EQ(d4close(d), 0);
        std::string out = runInterop("read " + drive.root() + "/" + (std::string(table) == "DB3" ? "db3.dbf" : "vfp.dbf"));
        EXPECT_NE(out.find("live|alpha|1.5|1995-01-02|True|one\n"), std::string::npos) << out;
        EXPECT_NE(out.find("live|gamma|0.0|2026-12-31|None|now set\n"), std::string::npos) << out;
        // The long memo of the deleted record, which was not assigned, must survive both writes.
        EXPECT_NE(out.find("deleted|beta|-2.0|None|False|" + std::string(1000, 'x') + "\n"), std::string::npos) << out;
    }
}

TEST_F(Interop, TablesTheEngineWritesReadBackWithDbfread) {
    // The entry with the null name ends the list.
    const FIELD4INFO fields[] = {{"ENTRYTYPE", 'N', 2, 0}, {"DOSNAME", 'C', 12, 0}, {"PRICE", 'N', 7, 2},
                                 {"DATE", 'D', 8, 0},      {"ONLINE", 'L', 1, 0},    {"NOTE", 'M', 10, 0},
                                 {nullptr, 0, 0, 0}};
    DATA4* d = d4create(&code, dos("OURS").c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr);
    // Keeps the engine's order: start the append, blank the record, fill the fields, then append.
    // An ASSERT in here leaves the lambda, not the test.
    auto add = [&](long type, const char* name, double price, const char* date, const char* online, const char* note) {
        ASSERT_EQ(d4appendStart(d, 0), 0);
        d4blank(d);
        Field4(d, "ENTRYTYPE").assignLong(type);
        Field4(d, "DOSNAME").assignBytes(name, unsigned(std::strlen(name)));
        Field4(d, "PRICE").assignDouble(price);
        Field4(d, "DATE").assignBytes(date, unsigned(std::strlen(date)));
        Field4(d, "ONLINE").assignBytes(online, 1);
        EXPECT_EQ(f4memoAssign(d4field(d, "NOTE"), note, unsigned(std::strlen(note))), 0);
        ASSERT_EQ(d4append(d), 0);
    };
    add(1, "A.ZIP", 1.25, "19950102", "Y", "first memo");
    // The empty values: the name reads back as an empty string, the price as 0.0 because zero was
    // assigned, and the empty date and memo as None.
    add(2, "", 0, "", "N", "");
    add(1, "\xB0.ZIP", -3.5, "20261231", "Y", "third");
    add(1, "GONE.ZIP", 9, "20000101", "N", "removed");
    EXPECT_EQ(d4close(d), 0);
    // The header as another reader sees it: FoxPro 2.x with memo, code page 437, updated
    // today, 32 bytes per field descriptor and the terminator.
    const std::string header = "version F5 codepage 01 updated " + today() + " header " +
                               std::to_string(32 + 6 * 32 + 1) + " record " + std::to_string(1 + 2 + 12 + 7 + 8 + 1 + 10) + "\n";
    EXPECT_EQ(runInterop("header " + drive.root() + "/OURS.DBF"), header);
    // Byte 0xB0 is the light shade character in code page 437, so it comes back as U+2591 when the
    // reader honours the code page mark.
    std::string out = runInterop("read " + drive.root() + "/OURS.DBF");
    EXPECT_EQ(out,
              "count 4\n"
              "fields ENTRYTYPE:N:2:0,DOSNAME:C:12:0,PRICE:N:7:2,DATE:D:8:0,ONLINE:L:1:0,NOTE:M:10:0\n"
              "live|1|A.ZIP|1.25|1995-01-02|True|first memo\n"
              "live|2||0.0|None|False|None\n"
              "live|1|\u2591.ZIP|-3.5|2026-12-31|True|third\n"
              "live|1|GONE.ZIP|9.0|2000-01-01|False|removed\n");

    d = d4open(&code, dos("OURS").c_str());
    // d4delete works on the current record, so d4go comes first. Deleting sets a mark: the count
    // stays 4, and the listing shows the live records before the deleted ones, not in file order.
    EXPECT_EQ(d4go(d, 2), 0);
    d4delete(d);
    EXPECT_EQ(d4go(d, 4), 0);
    d4delete(d);
    EXPECT_EQ(d4close(d), 0);
    out = runInterop("read " + drive.root() + "/OURS.DBF");
    EXPECT_EQ(out,
              "count 4\n"
              "fields ENTRYTYPE:N:2:0,DOSNAME:C:12:0,PRICE:N:7:2,DATE:D:8:0,ONLINE:L:1:0,NOTE:M:10:0\n"
              "live|1|A.ZIP|1.25|1995-01-02|True|first memo\n"
              "live|1|\u2591.ZIP|-3.5|2026-12-31|True|third\n"
              "deleted|2||0.0|None|False|None\n"
              "deleted|1|GONE.ZIP|9.0|2000-01-01|False|removed\n");

    d = d4open(&code, dos("OURS").c_str());
    // Packing drops records 2 and 4 for good; the remaining two keep their order and their memo
    // texts.
    ASSERT_EQ(d4pack(d), 0);
    EXPECT_EQ(d4close(d), 0);
    out = runInterop("read " + drive.root() + "/OURS.DBF");
    EXPECT_EQ(out,
              "count 2\n"
              "fields ENTRYTYPE:N:2:0,DOSNAME:C:12:0,PRICE:N:7:2,DATE:D:8:0,ONLINE:L:1:0,NOTE:M:10:0\n"
              "live|1|A.ZIP|1.25|1995-01-02|True|first memo\n"
              "live|1|\u2591.ZIP|-3.5|2026-12-31|True|third\n");
    // The header line carries no record count, so the same string must match after the pack.
    EXPECT_EQ(runInterop("header " + drive.root() + "/OURS.DBF"), header);
    // 225 bytes of header, two records of 41 and the end mark 0x1A make 308, so the file was
    // really cut and no old records trail behind.
    EXPECT_EQ(drive.read("OURS.DBF").size(), 32u + 6 * 32 + 1 + 2 * 41 + 1);
    EXPECT_EQ(drive.read("OURS.DBF").back(), '\x1A');
}

}  // namespace
