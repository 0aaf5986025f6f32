// Memo files: each table name has a memo file of its own, a create never touches another
// table's memo file, a table is copied, renamed and removed together with its memo file, a
// table created like another keeps its header exactly, and damaged memo files from other
// programs never lose their header nor take a blank for a memo. Also the engine's paths
// beyond one read window (refill, append, pack). Fixtures are written by python3-dbf and
// results read back by python3-dbfread (dbfinterop.py).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/runtime/faultinjection.h"
#include "host/xbase/internal/engine.h"
#include "tests/xbase/support.h"

namespace {

class MemoFiles : public EngineTest {
protected:
    std::string memo(DATA4* d, const char* name) {
        FIELD4* f = d4field(d, name);
        unsigned length = f4memoLen(f);
        return std::string(f4memoPtr(f), length);
    }
    // The dbfread view of a table with its header line, which names the record count.
    std::string readBack(const std::string& file) { return runInterop("read " + drive.host(file)); }
};

TEST_F(MemoFiles, EveryTableNameHasAMemoFileOfItsOwn) {
    const struct {
        const char* table;
        bool dbt;
        const char* memo;
    } cases[] = {
        {"C:\\D\\KW000123.DBF", false, "C:\\D\\KW000123.FPT"},
        {"C:\\D\\KW000123.DBF", true, "C:\\D\\KW000123.DBT"},
        {"C:\\D\\KW000123.dbf", false, "C:\\D\\KW000123.FPT"},
        {"C:\\D.X\\KW000123", false, "C:\\D.X\\KW000123.FPT"},
        {"C:\\D\\KW000123.$$$", false, "C:\\D\\KW000123.$$M"},
        {"C:\\D\\KW000123.$$$", true, "C:\\D\\KW000123.$$M"},
        {"C:\\D\\KW000123.NEW", false, "C:\\D\\KW000123.NEM"},
        {"C:\\D\\KW000123.SRT", false, "C:\\D\\KW000123.SRM"},
        {"C:\\D\\KW000123.ABM", false, "C:\\D\\KW000123.ABN"},
        {"C:\\D\\kw000123.new", false, "C:\\D\\kw000123.nem"},
        {"C:\\D\\KW000123.X", false, "C:\\D\\KW000123.XM"},
    };
    for (const auto& c : cases) EXPECT_EQ(xbase::memoName(c.table, c.dbt), c.memo) << c.table;

    // A working copy's memo file is not the listing's.
    const FIELD4INFO fields[] = {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}, {nullptr, 0, 0, 0}};
    DATA4* d = d4create(&code, dos("KW000001.$$$").c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4close(d), 0);
    EXPECT_TRUE(drive.exists("KW000001.$$M"));
    EXPECT_FALSE(drive.exists("KW000001.FPT"));
}

TEST_F(MemoFiles, CreateNeverReplacesAMemoFileOfAnotherTable) {
    ASSERT_EQ(runInterop("write " + drive.root()), "");
    const std::string fpt = drive.read("vfp.fpt");
    const std::string listing = readBack("vfp.dbf");
    const FIELD4INFO fields[] = {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}, {nullptr, 0, 0, 0}};

    // Safety off: the new table "VFP.NEW" replaces a file of its own name only.
    code.safety = 0;
    DATA4* d = d4create(&code, dos("VFP.NEW").c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4close(d), 0);
    EXPECT_EQ(drive.read("vfp.fpt"), fpt);
    EXPECT_EQ(readBack("vfp.dbf"), listing);

    // Safety on: a memo file that is there already (its table gone or not) stops the create.
    code.safety = 1;
    drive.write("LONE.FPT", "keep me");
    EXPECT_EQ(d4create(&code, dos("LONE").c_str(), fields, nullptr), nullptr);
    EXPECT_EQ(code.errorCode, e4create);
    EXPECT_NE(reports.text().find("LONE.DBF"), std::string::npos);
    EXPECT_EQ(drive.read("LONE.FPT"), "keep me");
    EXPECT_FALSE(drive.exists("LONE.DBF"));
}

TEST_F(MemoFiles, CopyRenameAndRemoveTakeTheMemoFileAlong) {
    ASSERT_EQ(runInterop("write " + drive.root()), "");
    for (const char* kind : {"db3", "vfp"}) {
        SCOPED_TRACE(kind);
        const bool dbase = std::string(kind) == "db3";
        const std::string table = std::string(kind) + ".dbf";
        const std::string memoFile = std::string(kind) + (dbase ? ".dbt" : ".fpt");
        const std::string original = drive.read(memoFile);
        const std::string before = readBack(table);
        const std::string copy = dos(std::string(kind) + ".$$$");

        ASSERT_EQ(file4tableCopy(dos(kind).c_str(), copy.c_str()), 0);
        EXPECT_EQ(drive.read(std::string(kind) + ".$$M"), original);
        // The copy's memo texts change in the copy's memo file only.
        DATA4* d = d4open(&code, copy.c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(memo(d, "NOTE"), "memo one");
        ASSERT_EQ(f4memoAssign(d4field(d, "NOTE"), "changed", 7), 0);
        ASSERT_EQ(d4close(d), 0);
        EXPECT_EQ(drive.read(memoFile), original);
        EXPECT_EQ(readBack(table), before);

        const std::string out = dos(std::string("OUT") + kind);
        ASSERT_EQ(file4tableRename(copy.c_str(), out.c_str()), 0);
        EXPECT_FALSE(drive.exists(std::string(kind) + ".$$$"));
        EXPECT_FALSE(drive.exists(std::string(kind) + ".$$M"));
        EXPECT_TRUE(drive.exists(std::string("OUT") + kind + (dbase ? ".DBT" : ".FPT")));
        std::string after = readBack(std::string("OUT") + kind + ".DBF");
        EXPECT_NE(after.find("live|alpha|1.5|1995-01-02|True|changed\n"), std::string::npos) << after;
        EXPECT_NE(after.find("deleted|beta|-2.0|None|False|" + std::string(1000, 'x') + "\n"), std::string::npos);

        ASSERT_EQ(file4tableRemove(out.c_str()), 0);
        EXPECT_FALSE(drive.exists(std::string("OUT") + kind + ".DBF"));
        EXPECT_FALSE(drive.exists(std::string("OUT") + kind + (dbase ? ".DBT" : ".FPT")));
    }
    // Failures come back as the run-time's: -1 and errno, no report.
    errno = 0;
    EXPECT_EQ(file4tableCopy(dos("MISSING").c_str(), dos("X").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(file4tableRemove(dos("MISSING").c_str()), -1);
    drive.setMode("db3.dbf", 0444);
    EXPECT_EQ(file4tableRemove(dos("DB3").c_str()), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(drive.exists("db3.dbt"));
    EXPECT_EQ(code.errorCode, 0);
    EXPECT_TRUE(reports.text().empty());
}

// A table renamed over another with a file operation failing at any step: afterwards both
// tables read with their own memo texts, or the rename is done; a rename that fails leaves
// no aside copy of the target's memo file behind.
TEST_F(MemoFiles, ARenameThatFailsAtAnyStepLeavesEachTableItsOwnMemoFile) {
    const FIELD4INFO fields[] = {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}, {nullptr, 0, 0, 0}};
    code.safety = 0;
    auto make = [&](const char* table, const char* text) {
        DATA4* d = d4create(&code, dos(table).c_str(), fields, nullptr);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d4appendBlank(d), 0);
        ASSERT_EQ(f4memoAssign(d4field(d, "NOTE"), text, unsigned(std::strlen(text))), 0);
        ASSERT_EQ(d4close(d), 0);
    };
    auto memoOf = [&](const char* table) -> std::string {
        if (!drive.exists(std::string(table) + ".DBF")) return "(none)";
        DATA4* d = d4open(&code, dos(table).c_str());
        if (!d) return "(unreadable)";
        std::string text = memo(d, "NOTE");
        EXPECT_EQ(d4close(d), 0);
        return text;
    };
    for (long n = 1;; ++n) {
        SCOPED_TRACE("fail at operation " + std::to_string(n));
        make("SOURCE", "source text");
        make("TARGET", "target text");
        const long before = sysio::operationCount();
        sysio::armFault(n);
        const int rc = file4tableRename(dos("SOURCE").c_str(), dos("TARGET").c_str());
        sysio::disarmFault();
        const bool faulted = sysio::operationCount() - before >= n;
        const std::string source = memoOf("SOURCE");
        const std::string target = memoOf("TARGET");
        const bool renamed = source == "(none)" && target == "source text";
        EXPECT_TRUE(renamed || (source == "source text" && target == "target text")) << source << " / " << target;
        if (rc == 0) {
            EXPECT_TRUE(renamed);
        } else {
            // (A rename that is done and fails only to remove the aside copy leaves that
            // hidden copy, as a stopped process would; nothing reads it.)
            for (const auto& entry : std::filesystem::directory_iterator(drive.root()))
                EXPECT_EQ(entry.path().filename().string().rfind(".~", 0), std::string::npos) << entry.path();
        }
        if (!faulted) {
            EXPECT_EQ(rc, 0);
            break;
        }
        for (const auto& entry : std::filesystem::directory_iterator(drive.root()))
            if (entry.path().filename().string().rfind(".~", 0) == 0) std::filesystem::remove(entry.path());
        ASSERT_LT(n, 40);
    }
    EXPECT_TRUE(reports.text().empty());
}

TEST_F(MemoFiles, CreateLikeKeepsTheHeaderAndTheDialect) {
    ASSERT_EQ(runInterop("write " + drive.root()), "");
    for (const char* kind : {"db3", "vfp", "fplayout"}) {
        SCOPED_TRACE(kind);
        DATA4* model = d4open(&code, dos(kind).c_str());
        ASSERT_NE(model, nullptr);
        const std::string name = std::string(kind) + ".NEW";
        DATA4* d = d4createLike(&code, dos(name).c_str(), model);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d4recCount(d), 0);
        // Every record of the model, memo texts into the new table's own memo file.
        for (int rc = d4top(model); rc == 0; rc = d4skip(model, 1)) {
            ASSERT_EQ(d4appendStart(d, 0), 0);
            std::memcpy(d4record(d), d4record(model), d4recWidth(d));
            for (int j = 1; j <= d4numFields(model); ++j) {
                FIELD4* f = d4fieldJ(model, j);
                if (!f4memoIsMemo(f)) continue;
                unsigned length = f4memoLen(f);
                ASSERT_EQ(f4memoAssign(d4fieldJ(d, j), f4memoPtr(f), length), 0);
            }
            ASSERT_EQ(d4append(d), 0);
        }
        ASSERT_EQ(d4close(d), 0);
        ASSERT_EQ(d4close(model), 0);

        // The header byte for byte, but for the date of last update (1-3); the record count
        // (4-7) is the model's again.
        std::string oldTable = drive.read(std::string(kind) + ".dbf");
        std::string newTable = drive.read(name);
        const size_t headerLength = static_cast<unsigned char>(oldTable[8]) | (static_cast<unsigned char>(oldTable[9]) << 8);
        ASSERT_GE(newTable.size(), headerLength);
        EXPECT_EQ(newTable.substr(4, headerLength - 4), oldTable.substr(4, headerLength - 4));
        EXPECT_EQ(newTable[0], oldTable[0]);
        // The memo file is of the model's kind, under the new table's own name, and the
        // model's memo file is as it was.
        if (std::string(kind) != "fplayout") {
            const bool dbase = std::string(kind) == "db3";
            const std::string oldMemo = drive.read(std::string(kind) + (dbase ? ".dbt" : ".fpt"));
            const std::string newMemo = drive.read(std::string(kind) + ".NEM");
            ASSERT_GE(newMemo.size(), 512u);
            EXPECT_EQ(newMemo.substr(4, 508), oldMemo.substr(4, 508));
        }
        // Another reader finds the same records in both.
        ASSERT_EQ(file4tableRename(dos(name).c_str(), dos(std::string("NEW") + kind).c_str()), 0);
        // (An empty memo text is stored as no memo at all: blank pointer, None.)
        std::string expected = readBack(std::string(kind) + ".dbf");
        const std::string emptyMemo = "live|gamma|0.0|2026-12-31|None|\n";
        if (expected.find(emptyMemo) != std::string::npos)
            expected.replace(expected.find(emptyMemo), emptyMemo.size(), "live|gamma|0.0|2026-12-31|None|None\n");
        EXPECT_EQ(readBack(std::string("NEW") + kind + ".DBF"), expected);
    }
    EXPECT_TRUE(reports.text().empty());

    // A production-index flag is not carried over: the new table has no index file.
    std::string indexed = drive.read("fplayout.dbf");
    indexed[28] = char(0x01);
    drive.write("INDEXED.DBF", indexed);
    DATA4* withIndex = d4open(&code, dos("INDEXED").c_str());
    ASSERT_NE(withIndex, nullptr);
    DATA4* withoutIndex = d4createLike(&code, dos("INDEXED.NEW").c_str(), withIndex);
    ASSERT_NE(withoutIndex, nullptr);
    EXPECT_EQ(d4productionIndex(withoutIndex), 0);
    EXPECT_EQ(d4close(withoutIndex), 0);
    EXPECT_EQ(d4close(withIndex), 0);

    // A layout the engine does not write is refused without a report, and nothing is made.
    std::string sql = drive.read("fplayout.dbf");
    sql[0] = char(0x43);   // dBASE IV SQL table
    drive.write("SQL.DBF", sql);
    DATA4* model = d4open(&code, dos("SQL").c_str());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(d4createLike(&code, dos("SQL.NEW").c_str(), model), nullptr);
    EXPECT_EQ(code.errorCode, r4noLayout);
    EXPECT_FALSE(drive.exists("SQL.NEW"));
    // Safe create: a memo file of the new name that is there already stops it.
    DATA4* db3 = d4open(&code, dos("DB3").c_str());
    ASSERT_NE(db3, nullptr);
    drive.write("DB3.NEM", "keep me");
    EXPECT_EQ(d4createLike(&code, dos("DB3.NEW").c_str(), db3), nullptr);
    EXPECT_EQ(code.errorCode, e4create);
    EXPECT_EQ(drive.read("DB3.NEM"), "keep me");
    EXPECT_FALSE(drive.exists("DB3.NEW"));
    error4set(&code, 0);
    EXPECT_EQ(d4close(db3), 0);
    EXPECT_EQ(d4close(model), 0);
}

class DamagedMemo : public MemoFiles {};

// A memo pointer into the memo file's header (block 1 of 128-byte blocks), or a block size
// (16) that puts the pointer's block there: the new text goes to the end of the file.
TEST_F(DamagedMemo, AWriteNeverOverwritesTheMemoHeader) {
    ASSERT_EQ(runInterop("damaged " + drive.root()), "");
    for (const char* name : {"overlap1", "overlap2"}) {
        SCOPED_TRACE(name);
        const std::string fpt = std::string(name) + ".fpt";
        const std::string header = drive.read(fpt).substr(4, 508);
        DATA4* d = d4open(&code, dos(name).c_str());
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(f4memoAssign(d4field(d, "NOTE"), "new text", 8), 0);
        ASSERT_EQ(d4close(d), 0);
        EXPECT_EQ(drive.read(fpt).substr(4, 508), header);
        EXPECT_EQ(readBack(std::string(name) + ".dbf"), "count 1\nfields NAME:C:10:0,NOTE:M:4:0\nlive|one|new text\n");
    }
    EXPECT_TRUE(reports.text().empty());
}

// A memo field one character wide cannot hold block 12: the write fails with the report and
// the record stays as it was, instead of a blank pointer that loses the text.
TEST_F(DamagedMemo, AFieldTooNarrowForItsBlockFailsTheWrite) {
    ASSERT_EQ(runInterop("damaged " + drive.root()), "");
    const std::string before = drive.read("narrow.dbf");
    DATA4* d = d4open(&code, dos("NARROW").c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4go(d, 2), 0);
    ASSERT_EQ(f4memoAssign(d4field(d, "NOTE"), "new text", 8), 0);
    EXPECT_EQ(d4flush(d), e4fieldLen);
    EXPECT_NE(reports.text().find("Illegal Field Length"), std::string::npos) << reports.text();
    EXPECT_NE(reports.text().find("NOTE"), std::string::npos);
    EXPECT_NE(d4sync(d), 0);
    EXPECT_NE(d4close(d), 0);
    // The record bytes are as they were (the count and the records, past the date).
    const std::string after = drive.read("narrow.dbf");
    EXPECT_EQ(after.substr(4), before.substr(4));
}

class Windows : public MemoFiles {};

// Tables of several read windows (64 KiB, about 600 listing records each): appends with and
// without the whole-file lock, reads in random order that refill the window, and a pack that
// moves records across window boundaries; every record checked by the independent reader.
TEST_F(Windows, RefillAppendAndPackBeyondOneWindow) {
    constexpr int count = 2000;
    DATA4* d = d4create(&code, dos("BIG").c_str(), listingFields(), nullptr);
    ASSERT_NE(d, nullptr);
    char name[16];
    for (int i = 1; i <= count; ++i) {
        if (i == count / 2) {
            ASSERT_EQ(d4lockAll(d), 0);
        }
        std::snprintf(name, sizeof name, "F%04d.ZIP", i);
        appendEntry(d, name);
    }
    ASSERT_EQ(d4unlock(d), 0);
    for (int i = 0; i < count; ++i) {
        long recNo = 1 + (i * 7919L) % count;
        ASSERT_EQ(d4go(d, recNo), 0);
        std::snprintf(name, sizeof name, "F%04ld.ZIP", recNo);
        ASSERT_EQ(std::string(f4ptr(d4field(d, "DOSNAME")), 9), name);
        if (recNo % 3 == 0) d4delete(d);
    }
    ASSERT_EQ(d4pack(d), 0);
    EXPECT_EQ(d4recCount(d), count - count / 3);
    ASSERT_EQ(d4close(d), 0);
    std::string expected = "count " + std::to_string(count - count / 3) +
                           "\nfields ENTRYTYPE:N:2:0,DOSNAME:C:12:0,SIZE:N:4:0,DATE:D:8:0,DESCRIPTIO:C:76:0,DLCOUNT:N:3:0\n";
    for (int i = 1; i <= count; ++i) {
        if (i % 3 == 0) continue;
        std::snprintf(name, sizeof name, "F%04d.ZIP", i);
        expected += std::string("live|1|") + name + "|None|None||None\n";
    }
    EXPECT_EQ(readBack("BIG.DBF"), expected);
}

}  // namespace
