// Record images in large blocks: a run read in one call sees what the handle holds back, and
// copies appended through the target's write buffer give the table that appending each image
// gives, byte for byte, in as few writes; a failed write is reported by the call that makes it.
// A table's records put anew from images give what a new table of them gives.
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "host/runtime/faultinjection.h"
#include "tests/xbase/support.h"

namespace {

class Images : public EngineTest {
protected:
    Images() { code.safety = 0; }
    // A table of count numbered records, locked as a whole, the last ones held back.
    DATA4* numbered(const char* name, long count) {
        DATA4* d = d4create(&code, dos(name).c_str(), listingFields(), nullptr);
        EXPECT_NE(d, nullptr);
        EXPECT_EQ(d4lockAll(d), 0);
        for (long i = 1; i <= count; ++i) appendEntry(d, nameOf(i).c_str());
        return d;
    }
    static std::string nameAt(const char* image) { return std::string(image + 3, 12); }
    static long writesDuring(const std::function<void()>& step) {
        long before = sysio::operationCount();
        step();
        return sysio::operationCount() - before;
    }
};

TEST_F(Images, AReadSeesRecordsHeldBackAndAChangedCurrentRecord) {
    DATA4* d = numbered("LIST", 3000);
    const unsigned width = d4recWidth(d);
    ASSERT_EQ(d4go(d, 2999), 0);
    Field4(d, "DOSNAME").assignBytes("CHANGED", 7);
    std::vector<char> images(3000 * width);
    ASSERT_EQ(d4readImages(d, 1, 3000, images.data()), r4success);
    EXPECT_EQ(nameAt(images.data()), nameOf(1));
    EXPECT_EQ(nameAt(images.data() + 2998 * width).substr(0, 7), "CHANGED");
    EXPECT_EQ(nameAt(images.data() + 2999 * width), nameOf(3000));
    // The handle stays where it was, on its record.
    EXPECT_EQ(d4recNo(d), 2999);
    EXPECT_EQ(std::string(f4ptr(d4field(d, "DOSNAME")), 7), "CHANGED");
    // Records that the table does not have.
    EXPECT_EQ(d4readImages(d, 2999, 3, images.data()), r4entry);
    EXPECT_EQ(d4readImages(d, 0, 1, images.data()), r4entry);
    EXPECT_TRUE(reports.text().empty());
    EXPECT_EQ(d4close(d), 0);
}

// Runs out of order, a run that crosses the write buffer's size, and an ordinary append in
// between: the same file as the same records appended one by one.
TEST_F(Images, CopiesGiveTheTableThatAppendingEachImageGives) {
    DATA4* source = numbered("SOURCE", 6000);
    const struct {
        long first, last;
    } runs[] = {{4001, 6000}, {1, 10}, {11, 4000}};
    DATA4* copies = d4createLike(&code, dos("COPIES").c_str(), source);
    DATA4* appends = d4createLike(&code, dos("APPENDS").c_str(), source);
    ASSERT_NE(copies, nullptr);
    ASSERT_NE(appends, nullptr);
    ASSERT_EQ(d4lockAll(copies), 0);
    ASSERT_EQ(d4lockAll(appends), 0);
    long writes = 0;
    for (const auto& run : runs) {
        writes += writesDuring([&] { ASSERT_EQ(d4appendCopies(copies, source, run.first, run.last - run.first + 1), 0); });
        for (long r = run.first; r <= run.last; ++r) {
            ASSERT_EQ(d4go(source, r), 0);
            ASSERT_EQ(d4appendStart(appends, 0), 0);
            std::memcpy(d4record(appends), d4record(source), d4recWidth(source));
            ASSERT_EQ(d4append(appends), 0);
        }
        if (run.first == 1) {
            appendEntry(copies, "BETWEEN");
            appendEntry(appends, "BETWEEN");
        }
    }
    EXPECT_EQ(d4recCount(copies), 6001);
    // 636,106 bytes of records: two full buffers written while copying, the rest held back;
    // and the source's own records held back, written before they are read.
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(d4close(copies), 0);
    EXPECT_EQ(d4close(appends), 0);
    EXPECT_EQ(d4close(source), 0);
    EXPECT_EQ(drive.read("COPIES.DBF"), drive.read("APPENDS.DBF"));
    EXPECT_TRUE(reports.text().empty());
}

// A table whose records are put anew from images (fewer of them, in another order) is the
// file that a new table of its layout gets from appending those images: its count, its
// end-of-file mark, the file cut after it, and no production-index flag any more. A version
// that the engine does not write is refused, nothing changed.
TEST_F(Images, RewrittenRecordsGiveTheTableThatANewOneWithThemGives) {
    DATA4* made = numbered("SOURCE", 300);
    ASSERT_EQ(d4close(made), 0);
    std::string file = drive.read("SOURCE.DBF");
    file[28] = static_cast<char>(file[28] | 0x01);
    drive.write("SOURCE.DBF", file);
    DATA4* source = d4open(&code, dos("SOURCE").c_str());
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(d4productionIndex(source), 1);
    const size_t width = d4recWidth(source);
    std::vector<char> images(100 * width);
    for (long r = 200; r > 100; --r) ASSERT_EQ(d4readImages(source, r, 1, images.data() + size_t(200 - r) * width), r4success);

    DATA4* expected = d4createLike(&code, dos("EXPECTED").c_str(), source);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(d4lockAll(expected), 0);
    for (long r = 200; r > 100; --r) ASSERT_EQ(d4appendCopies(expected, source, r, 1), 0);
    ASSERT_EQ(d4close(expected), 0);

    EXPECT_EQ(d4rewriteImages(source, images.data(), 100), e4parm);  // not locked as a whole
    error4set(&code, 0);
    ASSERT_EQ(d4lockAll(source), 0);
    ASSERT_EQ(d4rewriteImages(source, images.data(), 100), 0);
    EXPECT_EQ(d4recCount(source), 100);
    EXPECT_EQ(d4recNo(source), 1);
    EXPECT_EQ(nameAt(d4record(source)), nameOf(200));
    ASSERT_EQ(d4close(source), 0);
    EXPECT_EQ(drive.read("SOURCE.DBF"), drive.read("EXPECTED.DBF"));

    file = drive.read("SOURCE.DBF");
    file[0] = 0x43;  // dBASE IV with an SQL table: read, never written
    drive.write("SOURCE.DBF", file);
    DATA4* other = d4open(&code, dos("SOURCE").c_str());
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(d4lockAll(other), 0);
    EXPECT_EQ(d4rewriteImages(other, images.data(), 10), r4noLayout);
    EXPECT_EQ(d4recCount(other), 100);
    ASSERT_EQ(d4close(other), 0);
    EXPECT_EQ(drive.read("SOURCE.DBF"), file);
}

TEST_F(Images, CopiesNeedTheTargetsWholeFileLockAndItsRecordWidth) {
    DATA4* source = numbered("SOURCE", 5);
    DATA4* target = d4createLike(&code, dos("TARGET").c_str(), source);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(d4appendCopies(target, source, 1, 5), e4parm);
    EXPECT_NE(reports.text().find("d4appendCopies"), std::string::npos);
    error4set(&code, 0);
    static const FIELD4INFO narrow[] = {{"DOSNAME", 'C', 12, 0}, {nullptr, 0, 0, 0}};
    DATA4* other = d4create(&code, dos("OTHER").c_str(), narrow, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(d4lockAll(other), 0);
    EXPECT_EQ(d4appendCopies(other, source, 1, 5), e4parm);
    error4set(&code, 0);
    EXPECT_EQ(d4recCount(other), 0);
    EXPECT_EQ(d4close(other), 0);
    EXPECT_EQ(d4close(target), 0);
    EXPECT_EQ(d4close(source), 0);
}

// The copy whose records fill the buffer makes the write and reports its failure; the
// target then cannot be synced, and its header never counts the records lost.
TEST_F(Images, AFailedWriteIsReportedByTheCopyThatMakesIt) {
    DATA4* source = numbered("SOURCE", 6000);
    ASSERT_EQ(d4flush(source), 0);
    DATA4* target = d4createLike(&code, dos("TARGET").c_str(), source);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(d4lockAll(target), 0);
    ASSERT_EQ(d4appendCopies(target, source, 1, 100), 0);
    sysio::armFault(1, sysio::FaultMode::noSpace);
    int rc = d4appendCopies(target, source, 101, 5900);
    sysio::disarmFault();
    EXPECT_EQ(rc, e4write);
    EXPECT_NE(reports.text().find("Writing File\r\nFile Name:\r\n" + dos("TARGET.DBF")), std::string::npos);
    EXPECT_EQ(d4sync(target), e4write);
    EXPECT_EQ(d4close(target), e4write);
    error4set(&code, 0);
    EXPECT_EQ(d4close(source), 0);
    DATA4* d = d4open(&code, dos("TARGET").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4recCount(d), 0);
    EXPECT_EQ(d4close(d), 0);
}

// Records that the new order leaves where they stand are not written again: the file is the
// one that a rewrite of every record gives, a changed current record among them included.
// More records kept than the table or the new order has is refused.
TEST_F(Images, ARewriteKeepsTheLeadingRecordsThatItIsToldStand) {
    DATA4* tables[2] = {numbered("KEPT", 300), numbered("WHOLE", 300)};
    const size_t width = d4recWidth(tables[0]);
    std::vector<char> images[2];
    for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(d4go(tables[t], 10), 0);
        Field4(tables[t], "DOSNAME").assignBytes("CHANGED", 7);
        images[t].resize(150 * width);
        ASSERT_EQ(d4readImages(tables[t], 1, 50, images[t].data()), r4success);
        for (long r = 300; r > 200; --r)
            ASSERT_EQ(d4readImages(tables[t], r, 1, images[t].data() + size_t(350 - r) * width), r4success);
    }
    EXPECT_EQ(d4rewriteImages(tables[0], images[0].data(), 40, 50), e4parm);
    error4set(&code, 0);
    EXPECT_EQ(d4rewriteImages(tables[0], images[0].data(), 401, 301), e4parm);
    error4set(&code, 0);
    ASSERT_EQ(d4rewriteImages(tables[0], images[0].data() + 50 * width, 150, 50), 0);
    ASSERT_EQ(d4rewriteImages(tables[1], images[1].data(), 150), 0);
    EXPECT_EQ(d4recCount(tables[0]), 150);
    EXPECT_EQ(d4rewrittenFrom(tables[0]), 10);
    ASSERT_EQ(d4close(tables[0]), 0);
    ASSERT_EQ(d4close(tables[1]), 0);
    EXPECT_EQ(drive.read("KEPT.DBF"), drive.read("WHOLE.DBF"));
}

}  // namespace
