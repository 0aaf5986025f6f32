// Records through the engine: append, navigation and reopen, a changed record written when it
// is left, flushed or closed, blank, delete, recall and pack, unfinished appends, a failed
// write's table refused by sync, and records appended by another handle kept.
#include <cstdint>
#include <string>
#include <vector>

#include "host/runtime/faultinjection.h"
#include "tests/xbase/support.h"

namespace {

// Covers position reporting at both ends of a three-record table: stepping back from record 1
// stays on 1, and stepping past record 3 stops at 4 however large the step is.
TEST_F(Tables, AppendNavigateAndReopen) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    ASSERT_NE(d, nullptr);
    for (const char* n : {"A.ZIP", "B.ZIP", "C.ZIP"}) appendEntry(d, n);
    EXPECT_EQ(d4recNo(d), 3);
    EXPECT_EQ(d4recCount(d), 3);
    ASSERT_EQ(d4close(d), 0);

    // The table created as LIST is opened as list, so the lookup must not depend on letter case.
    d = d4open(&code, dos("list").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(names(d), (std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP"}));
    EXPECT_EQ(d4recNo(d), 4);   // past the end: record count + 1
    EXPECT_EQ(d4top(d), 0);
    EXPECT_EQ(d4skip(d, -1), r4bof);
    EXPECT_TRUE(d4bof(d));
    EXPECT_EQ(d4recNo(d), 1);
    EXPECT_EQ(d4skip(d, 5), r4eof);
    EXPECT_EQ(d4recNo(d), 4);
    // The end position is one past the last record, so a single step back from 4 lands on record
    // 3.
    EXPECT_EQ(d4skip(d, -1), 0);
    EXPECT_EQ(d4recNo(d), 3);
    EXPECT_EQ(d4go(d, 2), 0);
    EXPECT_EQ(std::string(f4ptr(d4field(d, "DOSNAME")), 5), "B.ZIP");
    // A record number the table does not have is refused, and the handle stays on record 2 instead
    // of moving to the end.
    EXPECT_EQ(d4go(d, 9), r4entry);
    EXPECT_EQ(d4recNo(d), 2);
    EXPECT_EQ(d4bottom(d), 0);
    EXPECT_EQ(d4recNo(d), 3);
    EXPECT_EQ(d4close(d), 0);
    std::string bytes = drive.read("LIST.DBF");
    // A 32-byte header, six 32-byte field descriptors, one terminator byte, three 106-byte records
    // and the end-of-file mark: 544 bytes.
    EXPECT_EQ(bytes.size(), 32u + 6 * 32 + 1 + 3 * 106 + 1);
    EXPECT_EQ(bytes.back(), 0x1A);
}

TEST_F(Tables, ChangedRecordIsWrittenWhenLeftFlushedOrClosed) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    for (const char* n : {"A", "B"}) appendEntry(d, n);
    // Failures are negative codes, so this lets positive results through and stops only on errors.
    EXPECT_GE(d4top(d), 0);
    Field4 name(d, "DOSNAME");
    name.assignBytes("CHANGED", 7);
    // Passing -1 only queries the flag; it stays set, which is why the skip below still writes the
    // record.
    EXPECT_EQ(d4changed(d, -1), 1);
    EXPECT_GE(d4skip(d, 1), 0);   // leaves record 1: written
    EXPECT_EQ(d4changed(d, -1), 0);
    // The handle now stands on record 2, so the same Field4 object changes B this time.
    name.assignBytes("FLUSHED", 7);
    EXPECT_EQ(d4flush(d), 0);
    {
        // A second environment reads the file while the first handle is still open, so it can see
        // only what the skip and the flush really wrote.
        CODE4 other;
        EXPECT_EQ(code4init(&other), 0);
        DATA4* o = d4open(&other, dos("LIST").c_str());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(names(o), (std::vector<std::string>{"CHANGED", "FLUSHED"}));
        EXPECT_EQ(code4initUndo(&other), 0);
    }
    EXPECT_EQ(d4go(d, 1), 0);
    // Six bytes replace the seven of CHANGED; the rest of the field has to be blanked, or the name
    // would read back as CLOSEDD.
    name.assignBytes("CLOSED", 6);
    EXPECT_EQ(d4close(d), 0);
    d = d4open(&code, dos("LIST").c_str());
    EXPECT_EQ(names(d), (std::vector<std::string>{"CLOSED", "FLUSHED"}));
    // A changed flag cleared by hand discards the change.
    EXPECT_GE(d4top(d), 0);
    // The reopened table has a new handle, so the field object must be bound again before it is
    // used.
    name.init(d4field(d, "DOSNAME"));
    name.assignBytes("LOST", 4);
    // This has to come before the skip, which would otherwise write LOST into record 1.
    d4changed(d, 0);
    EXPECT_GE(d4skip(d, 1), 0);
    EXPECT_EQ(names(d), (std::vector<std::string>{"CLOSED", "FLUSHED"}));
    EXPECT_EQ(d4close(d), 0);
}

TEST_F(Tables, BlankDeleteRecallAndPack) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    for (const char* n : {"A", "B", "C", "D", "E"}) appendEntry(d, n);
    EXPECT_EQ(d4go(d, 2), 0);
    d4delete(d);
    EXPECT_TRUE(d4deleted(d));
    EXPECT_EQ(d4go(d, 4), 0);
    d4delete(d);
    EXPECT_EQ(d4go(d, 5), 0);
    d4delete(d);
    d4recall(d);
    EXPECT_FALSE(d4deleted(d));
    // The names helper puts an asterisk before a deleted record; record 5 has none because its
    // deletion was recalled.
    EXPECT_EQ(names(d), (std::vector<std::string>{"A", "*B", "C", "*D", "E"}));
    ASSERT_EQ(d4pack(d), 0);
    EXPECT_EQ(d4recNo(d), 1);
    EXPECT_EQ(d4recCount(d), 3);
    EXPECT_EQ(names(d), (std::vector<std::string>{"A", "C", "E"}));
    EXPECT_EQ(d4close(d), 0);
    // The pack must also shorten the file: five records took 756 bytes, the three left take 544.
    EXPECT_EQ(drive.read("LIST.DBF").size(), 32u + 6 * 32 + 1 + 3 * 106 + 1);

    d = d4open(&code, dos("LIST").c_str());
    EXPECT_EQ(d4go(d, 2), 0);
    d4blank(d);
    // The blanked width includes the deletion flag in the first byte, so the delete has to follow
    // the blank to survive.
    EXPECT_EQ(std::string(d4record(d), d4recWidth(d)), std::string(d4recWidth(d), ' '));
    d4delete(d);
    EXPECT_EQ(d4close(d), 0);
    d = d4open(&code, dos("LIST").c_str());
    EXPECT_EQ(names(d), (std::vector<std::string>{"A", "*", "E"}));
    EXPECT_EQ(d4pack(d), 0);
    EXPECT_EQ(names(d), (std::vector<std::string>{"A", "E"}));
    // Packing every record away leaves an empty table at its end.
    for (int step = d4top(d); step == 0; step = d4skip(d, 1)) d4delete(d);
    EXPECT_EQ(d4pack(d), 0);
    // A and E were both flagged in the loop, so the count falls from 2 to 0 and no record is left
    // to stand on.
    EXPECT_EQ(d4recCount(d), 0);
    EXPECT_TRUE(d4eof(d));
    EXPECT_EQ(d4close(d), 0);
}

TEST_F(Tables, AppendStartKeepsTheBufferAndAppendBlankClearsIt) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    appendEntry(d, "ORIGINAL");
    d4delete(d);
    EXPECT_GE(d4top(d), 0);
    ASSERT_EQ(d4appendStart(d, 0), 0);
    ASSERT_EQ(d4append(d), 0);            // a copy of record 1, deletion flag included
    EXPECT_EQ(d4recNo(d), 2);
    // Unlike d4append, this call needs no d4appendStart before it.
    ASSERT_EQ(d4appendBlank(d), 0);
    EXPECT_EQ(d4recNo(d), 3);
    EXPECT_FALSE(d4deleted(d));
    EXPECT_EQ(names(d), (std::vector<std::string>{"*ORIGINAL", "*ORIGINAL", ""}));
    EXPECT_EQ(d4append(d), e4append);     // without d4appendStart
    EXPECT_EQ(d4close(d), e4append);      // the close reports the code that is still set
}

TEST_F(Tables, CloseAllOnShutdownWritesChanges) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    appendEntry(d, "A");
    // The Field4 is a temporary, yet the change outlives it because it sits in the table's record
    // buffer.
    Field4(d, "DOSNAME").assignBytes("LAST", 4);
    // No d4close comes first: closing the environment must write the pending change and drop the
    // table from its list.
    EXPECT_EQ(code4close(&code), 0);
    EXPECT_EQ(code4firstData(&code), nullptr);
    d = d4open(&code, dos("LIST").c_str());
    EXPECT_EQ(names(d), (std::vector<std::string>{"LAST"}));
}

}  // namespace

namespace {

class Durability : public EngineTest {};

TEST_F(Durability, SyncRefusesATableThatAFailedWriteLeftBehind) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    appendEntry(d, "A");
    appendEntry(d, "B");
    // Writes out both appends first, so that the armed fault hits the write of the deletion flag
    // and not an append still held back.
    EXPECT_EQ(d4sync(d), 0);
    EXPECT_GE(d4top(d), 0);
    d4delete(d);
    sysio::armFault(1);   // the record's write fails
    EXPECT_EQ(d4skip(d, 1), e4write);
    // From here on writes could succeed again, so the e4write results below come from the
    // remembered failure.
    sysio::disarmFault();
    EXPECT_NE(reports.text().find("Writing File\r\nFile Name:\r\n" + dos("LIST.DBF")), std::string::npos);
    EXPECT_EQ(d4sync(d), e4write);
    EXPECT_EQ(d4close(d), e4write);
}

}  // namespace

namespace {

class Appends : public EngineTest {};

TEST_F(Appends, LeavingAnUnfinishedAppendDropsItAndKeepsTheCurrentRecord) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    appendEntry(d, "A");
    appendEntry(d, "B");
    EXPECT_GE(d4top(d), 0);
    ASSERT_EQ(d4appendStart(d, 0), 0);
    Field4(d, "DOSNAME").assignBytes("NEVER", 5);
    // The flush succeeds without adding a record, and the buffer shows record 1 again instead of
    // NEVER.
    EXPECT_EQ(d4flush(d), 0);
    EXPECT_EQ(std::string(f4ptr(d4field(d, "DOSNAME")), 1), "A");
    ASSERT_EQ(d4appendStart(d, 0), 0);
    Field4(d, "DOSNAME").assignBytes("NEVER", 5);
    // Closing with an append still open drops it in the same way, without an error.
    EXPECT_EQ(d4close(d), 0);
    d = d4open(&code, dos("LIST").c_str());
    EXPECT_EQ(names(d), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(d4close(d), 0);
}

}  // namespace

namespace {

class SharedTables : public EngineTest {
protected:
    // Reads the record count straight from the file, bytes 4 to 7 with the lowest first, so 02 00
    // 00 00 gives 2. A file too short to hold it gives -1. The top byte is widened to unsigned
    // because shifting a value of 0x80 or more by 24 would overflow int.
    long headerCount(const std::string& file) {
        std::string bytes = drive.read(file);
        if (bytes.size() < 8) return -1;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
        return long(p[4] | (p[5] << 8) | (p[6] << 16) | (uint32_t(p[7]) << 24));
    }
};

// A handle that rewrites one of its records must not write back the record count it read
// earlier: records that another handle (or process) appended meanwhile would drop out of
// the table for every reader.
TEST_F(SharedTables, RewritingARecordKeepsRecordsAppendedElsewhere) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    appendEntry(d, "A");
    EXPECT_EQ(d4close(d), 0);
    // The table grows by one record in each pass: the count goes from 1 to 2 with the flush, then
    // from 2 to 3 with the close.
    for (bool viaClose : {false, true}) {
        SCOPED_TRACE(viaClose ? "close" : "flush");
        DATA4* mine = d4open(&code, dos("LIST").c_str());
        ASSERT_NE(mine, nullptr);
        EXPECT_GE(d4top(mine), 0);
        // The count is taken before the other handle appends, so it is the stale value that must
        // not get back into the header.
        const long before = d4recCount(mine);
        CODE4 other;
        EXPECT_EQ(code4init(&other), 0);
        DATA4* theirs = d4open(&other, dos("LIST").c_str());
        ASSERT_NE(theirs, nullptr);
        appendEntry(theirs, "APPENDED");
        EXPECT_EQ(d4close(theirs), 0);
        EXPECT_EQ(code4initUndo(&other), 0);
        // Makes sure the appended record is already counted on disk before this handle writes.
        ASSERT_EQ(headerCount("LIST.DBF"), before + 1);

        Field4(mine, "DOSNAME").assignBytes("CHANGED", 7);
        EXPECT_EQ(viaClose ? d4close(mine) : d4flush(mine), 0);
        EXPECT_EQ(headerCount("LIST.DBF"), before + 1);
        // In the other pass the handle was closed by the expression above and must not be used
        // again.
        if (!viaClose) {
            EXPECT_EQ(d4close(mine), 0);
        }
    }
    d = d4open(&code, dos("LIST").c_str());
    EXPECT_EQ(names(d), (std::vector<std::string>{"CHANGED", "APPENDED", "APPENDED"}));
    EXPECT_EQ(d4close(d), 0);
}

}  // namespace
