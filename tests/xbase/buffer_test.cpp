// Tables locked as a whole hold back the records they write and write them in large writes:
// what a handle writes it reads back at once, a write that fails when it is finally made is
// reported by the call that makes it, and a table written this way and put in place is
// either there complete or not at all, whichever file operation fails or ends the process.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "host/runtime/faultinjection.h"
#include "tests/xbase/support.h"

namespace {

// 106 bytes per record of the listing layout; a write takes at most 262,144 bytes (2,473
// records), so these records make three.
constexpr size_t recordWidth = 106;
constexpr long manyRecords = 5000;

class BufferedWrites : public EngineTest {
protected:
    void appendNumbered(DATA4* d, long from, long to) {
        Field4 name(d, "DOSNAME");
        Field4 type(d, "ENTRYTYPE");
        for (long i = from; i <= to; ++i) {
            ASSERT_EQ(d4appendStart(d, 0), 0);
            d4blank(d);
            std::string text = nameOf(i);
            name.assignBytes(text.data(), unsigned(text.size()));
            type.assignLong(1);
            ASSERT_EQ(d4append(d), 0) << i;
        }
    }
    // The table named has exactly the records 1..count, numbered in order, and the file
    // holds exactly them: header, records and the end-of-file mark.
    void expectNumbered(const std::string& file, long count) {
        DATA4* d = d4open(&code, dos(file).c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d4recCount(d), count);
        long i = 0;
        FIELD4* name = d4field(d, "DOSNAME");
        for (int step = d4top(d); step == 0; step = d4skip(d, 1)) {
            ++i;
            if (std::string(f4ptr(name), 12) != nameOf(i)) {
                ADD_FAILURE() << file << " record " << i << ": " << std::string(f4ptr(name), 12);
                break;
            }
        }
        EXPECT_EQ(i, count);
        EXPECT_EQ(d4close(d), 0);
        std::string bytes = drive.read(file);
        EXPECT_EQ(bytes.size(), size_t(32 + 6 * 32 + 1) + size_t(count) * recordWidth + 1);
        EXPECT_EQ(bytes.back(), '\x1A');
    }
    static long writesDuring(const std::function<void()>& step) {
        long before = sysio::operationCount();
        step();
        return sysio::operationCount() - before;
    }
};

TEST_F(BufferedWrites, RecordsGoOutInLargeWritesAndReadBackWithDbfread) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4lockAll(d), 0);
    // 530,000 bytes of records: two full writes while appending, the rest on flush.
    EXPECT_EQ(writesDuring([&] { appendNumbered(d, 1, manyRecords); }), 2);
    EXPECT_EQ(writesDuring([&] { EXPECT_EQ(d4flush(d), 0); }), 2);   // the last records, the header
    // Rewriting every record in place, in order, is as few writes again.
    Field4 size(d, "SIZE");
    EXPECT_EQ(writesDuring([&] {
                  for (int step = d4top(d); step == 0; step = d4skip(d, 1)) size.assignLong(d4recNo(d) % 10000);
              }),
              2);
    EXPECT_EQ(d4close(d), 0);
    expectNumbered("LIST.DBF", manyRecords);

    std::string out = runInterop("read " + drive.root() + "/LIST.DBF");
    EXPECT_EQ(out.find("[exit status"), std::string::npos) << out.substr(out.size() > 200 ? out.size() - 200 : 0);
    EXPECT_EQ(out.compare(0, 11, "count 5000\n"), 0) << out.substr(0, 200);
    EXPECT_NE(out.find("\nlive|1|N0000001.ZIP|1|None||None\n"), std::string::npos) << out.substr(0, 400);
    EXPECT_NE(out.find("\nlive|1|N0004999.ZIP|4999|None||None\n"), std::string::npos);
    EXPECT_NE(out.find("\nlive|1|N0005000.ZIP|5000|None||None\n"), std::string::npos);
    EXPECT_EQ(out.find("deleted|"), std::string::npos);
}

// Records held back are what every read of the table sees: the same handle going back to
// them, within the read window or beyond it, and another handle of the process opened on
// the same file.
TEST_F(BufferedWrites, ReadsSeeTheRecordsHeldBack) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4lockAll(d), 0);
    appendNumbered(d, 1, 10);
    EXPECT_EQ(d4go(d, 3), 0);
    EXPECT_EQ(std::string(f4ptr(d4field(d, "DOSNAME")), 12), nameOf(3));
    appendNumbered(d, 11, 2000);   // past one read window
    EXPECT_EQ(d4recCount(d), 2000);
    EXPECT_EQ(d4go(d, 1999), 0);
    EXPECT_EQ(std::string(f4ptr(d4field(d, "DOSNAME")), 12), nameOf(1999));
    // Changed records: one read again from the file after it was written, one read while
    // still held back.
    Field4 name(d, "DOSNAME");
    EXPECT_EQ(d4go(d, 1), 0);
    name.assignBytes("FIRST", 5);
    EXPECT_EQ(d4go(d, 1500), 0);
    name.assignBytes("MIDDLE", 6);
    EXPECT_EQ(d4skip(d, 1), 0);
    EXPECT_EQ(d4go(d, 1), 0);
    EXPECT_EQ(std::string(f4ptr(d4field(d, "DOSNAME")), 5), "FIRST");
    EXPECT_EQ(d4go(d, 1500), 0);
    EXPECT_EQ(std::string(f4ptr(d4field(d, "DOSNAME")), 6), "MIDDLE");
    EXPECT_EQ(d4flush(d), 0);
    EXPECT_EQ(d4go(d, 2), 0);
    name.assignBytes("SECOND", 6);
    EXPECT_EQ(d4skip(d, 1), 0);   // held back
    DATA4* other = d4open(&code, dos("LIST").c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(d4go(other, 2), 0);
    EXPECT_EQ(std::string(f4ptr(d4field(other, "DOSNAME")), 6), "SECOND");
    EXPECT_EQ(d4close(other), 0);
    // A pack reads the file: it sees them too.
    EXPECT_EQ(d4go(d, 4), 0);
    d4delete(d);
    EXPECT_EQ(d4skip(d, 1), 0);
    EXPECT_EQ(d4pack(d), 0);
    EXPECT_EQ(d4recCount(d), 1999);
    EXPECT_EQ(d4close(d), 0);
    d = d4open(&code, dos("LIST").c_str());
    std::vector<std::string> got = names(d);
    ASSERT_EQ(got.size(), 1999u);
    EXPECT_EQ(got[0], "FIRST");
    EXPECT_EQ(got[1], "SECOND");
    EXPECT_EQ(got[2], nameOf(3));
    EXPECT_EQ(got[3], nameOf(5));
    EXPECT_EQ(got[1498], "MIDDLE");
    EXPECT_EQ(d4close(d), 0);
}

// A write held back fails only when it is made: the call that makes it reports it, the
// table can no longer be synced as durable, and its header never counts the records lost.
TEST_F(BufferedWrites, AFailedDeferredWriteIsReportedByTheCallThatMakesIt) {
    struct Case {
        const char* label;
        sysio::FaultMode mode;
        int (*step)(DATA4*);
    };
    const Case cases[] = {
        {"flush", sysio::FaultMode::fail, [](DATA4* d) { return d4flush(d); }},
        {"sync", sysio::FaultMode::noSpace, [](DATA4* d) { return d4sync(d); }},
        {"unlock", sysio::FaultMode::fail, [](DATA4* d) { return d4unlock(d); }},
        {"read", sysio::FaultMode::fail, [](DATA4* d) { return d4top(d); }},
        {"close", sysio::FaultMode::noSpace, [](DATA4* d) { return d4close(d); }},
    };
    code.safety = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reports.text().clear();
        DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d4lockAll(d), 0);
        appendNumbered(d, 1, 3);
        EXPECT_EQ(d4flush(d), 0);
        EXPECT_EQ(writesDuring([&] { appendNumbered(d, 4, 10); }), 0);   // all held back
        sysio::armFault(1, c.mode);
        int rc = c.step(d);
        sysio::disarmFault();
        EXPECT_EQ(rc, e4write);
        EXPECT_NE(reports.text().find("Writing File\r\nFile Name:\r\n" + dos("LIST.DBF")), std::string::npos);
        if (std::strcmp(c.label, "close") != 0) {
            EXPECT_EQ(d4sync(d), e4write);
            EXPECT_EQ(d4close(d), e4write);
        }
        error4set(&code, 0);
        // The records written before are there, the lost ones are not counted.
        expectNumbered("LIST.DBF", 3);
    }
}

// The buffer fills up while appending: the append whose record does not fit makes the write
// and reports its failure.
TEST_F(BufferedWrites, AnAppendThatFillsTheBufferReportsTheWriteFailure) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4lockAll(d), 0);
    sysio::armFault(1);
    Field4 name(d, "DOSNAME");
    long failedAt = 0;
    for (long i = 1; i <= manyRecords && !failedAt; ++i) {
        ASSERT_EQ(d4appendStart(d, 0), 0);
        d4blank(d);
        name.assignBytes(nameOf(i).data(), 12);
        if (d4append(d) != 0) failedAt = i;
    }
    sysio::disarmFault();
    EXPECT_EQ(failedAt, long(256 * 1024 / recordWidth) + 1);
    EXPECT_LT(code.errorCode, 0);
    EXPECT_EQ(d4close(d), e4write);
    error4set(&code, 0);
    expectNumbered("LIST.DBF", 0);
}

// A new table written as the sort writes one (created beside the old, locked as a whole,
// filled, synced, closed and renamed over the old one), with the Nth file operation failing
// or ending the process: the old table stays, or the new one is there complete.
class BufferedReplace : public BufferedWrites {
protected:
    void SetUp() override {
        code.safety = 0;
        DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
        ASSERT_NE(d, nullptr);
        appendNumbered(d, 1, 3);
        ASSERT_EQ(d4close(d), 0);
    }
    // False at the first step that fails; the new table is then removed.
    bool replace() {
        DATA4* d = d4create(&code, dos("LIST.NEW").c_str(), listingFields(), nullptr);
        bool ok = d && d4lockAll(d) == 0;
        Field4 name(d, "DOSNAME");
        for (long i = 1; ok && i <= manyRecords; ++i) {
            ok = d4appendStart(d, 0) == 0;
            d4blank(d);
            name.assignBytes(nameOf(i).data(), 12);
            ok = ok && d4append(d) == 0;
        }
        ok = ok && d4sync(d) == 0;
        if (d && d4close(d) != 0) ok = false;
        ok = ok && file4tableRename(dos("LIST.NEW").c_str(), dos("LIST.DBF").c_str()) == 0;
        if (!ok) (void)file4tableRemove(dos("LIST.NEW").c_str());
        return ok;
    }
    // Old (3 records) or new (all of them), and nothing else of the replacement left.
    void expectOldOrNew(const std::string& label) {
        SCOPED_TRACE(label);
        error4set(&code, 0);
        DATA4* d = d4open(&code, dos("LIST").c_str());
        ASSERT_NE(d, nullptr);
        long count = d4recCount(d);
        EXPECT_EQ(d4close(d), 0);
        EXPECT_TRUE(count == 3 || count == manyRecords) << count;
        expectNumbered("LIST.DBF", count);
    }
};

TEST_F(BufferedReplace, AFailureAtAnyFileOperationLeavesTheOldOrTheWholeNewTable) {
    long operations = 0;
    for (long n = 1;; ++n) {
        long before = sysio::operationCount();
        sysio::armFault(n);
        bool done = replace();
        sysio::disarmFault();
        long used = sysio::operationCount() - before;
        expectOldOrNew("fail at operation " + std::to_string(n));
        if (used < n) {
            // Nothing failed: the replacement is done.
            EXPECT_TRUE(done);
            operations = used;
            break;
        }
        if (drive.exists("LIST.NEW")) ADD_FAILURE() << "fail at operation " << n << ": LIST.NEW left behind";
        SetUp();
    }
    // The create (open, header), the open, three large writes, the header's count, fsync, the
    // rename's look at the header, rename and directory flush: no write per record.
    EXPECT_EQ(operations, 11);
}

TEST_F(BufferedReplace, AProcessEndedAtAnyFileOperationLeavesTheOldOrTheWholeNewTable) {
    for (long n = 1;; ++n) {
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            sysio::armFault(n, sysio::FaultMode::exit);
            _exit(replace() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        std::string label = "ended at operation " + std::to_string(n);
        expectOldOrNew(label);
        if (WEXITSTATUS(status) != sysio::faultExitCode) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << label;
            break;
        }
        // The new table that a stopped process leaves beside the old one never has its name.
        (void)file4tableRemove(dos("LIST.NEW").c_str());
        SetUp();
        ASSERT_LT(n, 100);
    }
}

}  // namespace
