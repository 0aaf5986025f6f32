// A table replaced under its name while a writer has it open: the writer's locks follow the
// name, and the write lease tells whether anybody else still has the old file open.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/xbase/support.h"

namespace {

// Tests what a writer's open handle does once another file has been renamed over its table's name.
// The fixture builds closed tables, swaps them with a plain host rename that the engine is not
// told of, and reads the result back through a fresh handle. Locking or appending through the old
// handle must then reach the new file, or fail if its layout differs. The last test takes a lease
// while other handles come and go.
class Replace : public EngineTest {
protected:
    // A table of the names, closed.
    void make(const char* name, std::initializer_list<const char*> entries) {
        // With safety off, a create may replace a table of the same name, which the loop over lock
        // kinds needs: each pass makes LIST again.
        code.safety = 0;
        DATA4* d = d4create(&code, dos(name).c_str(), listingFields(), nullptr);
        ASSERT_NE(d, nullptr);
        for (const char* entry : entries) appendEntry(d, entry);
        ASSERT_EQ(d4close(d), 0);
    }
    void replace(const char* from, const char* to) {
        ASSERT_EQ(std::rename(drive.host(from).c_str(), drive.host(to).c_str()), 0);
    }
    std::vector<std::string> namesOf(const char* name) {
        DATA4* d = d4open(&code, dos(name).c_str());
        EXPECT_NE(d, nullptr);
        std::vector<std::string> out = names(d);
        EXPECT_EQ(d4close(d), 0);
        return out;
    }
};

TEST_F(Replace, EveryLockFollowsTheTableToTheFileThatHasItsName) {
    using Lock = int (*)(DATA4*);
    struct Case {
        const char* what;
        Lock lock;  // null: the short lock of the append itself
    };
    const Case cases[] = {{"whole-file lock", d4lockAll}, {"append lock", d4lockAppend}, {"short append lock", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make("LIST", {"OLD"});
        make("LIST.NEW", {"NEW1", "NEW2"});
        DATA4* writer = d4open(&code, dos("LIST").c_str());
        ASSERT_NE(writer, nullptr);
        // The writer's descriptor still refers to the one-record file, while the name now leads to
        // the two-record one.
        replace("LIST.NEW", "LIST.DBF");
        if (c.lock) {
            ASSERT_EQ(c.lock(writer), 0);
            EXPECT_EQ(d4recCount(writer), 2) << "the handle reads the new table";
        }
        // For the null case this is the first locking call after the swap. A record added to the
        // old file would leave the name with NEW1 and NEW2 only.
        appendEntry(writer, "ADDED");
        ASSERT_EQ(d4close(writer), 0);
        EXPECT_EQ(namesOf("LIST"), (std::vector<std::string>{"NEW1", "NEW2", "ADDED"}));
    }
}

TEST_F(Replace, ATableOfAnotherLayoutUnderTheNameIsNotFollowed) {
    make("LIST", {"OLD"});
    static const FIELD4INFO other[] = {{"NAME", 'C', 5, 0}, {nullptr, 0, 0, 0}};
    DATA4* d = d4create(&code, dos("LIST.NEW").c_str(), other, nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4close(d), 0);
    DATA4* writer = d4open(&code, dos("LIST").c_str());
    ASSERT_NE(writer, nullptr);
    replace("LIST.NEW", "LIST.DBF");
    EXPECT_EQ(d4lockAll(writer), e4data);
    EXPECT_NE(ReportCapture::text().find("LIST.DBF"), std::string::npos);
    error4set(&code, 0);
    (void)d4close(writer);
}

TEST_F(Replace, TheLeaseIsHadOnlyWhileNobodyElseHasTheFileOpen) {
    if (::geteuid() != 0) GTEST_SKIP() << "a lease on a file of the test's own needs its owner or CAP_LEASE";
    make("LIST", {"A"});
    DATA4* pass = d4open(&code, dos("LIST").c_str());
    ASSERT_NE(pass, nullptr);
    ASSERT_EQ(d4leaseTake(pass), r4success);
    EXPECT_EQ(d4leaseHeld(pass), 1);
    // Given back before the next open, because the kernel breaks a held lease when a conflicting
    // open arrives.
    ASSERT_EQ(d4leaseGive(pass), 0);

    // Another handle of this process counts as well as one of another process.
    DATA4* other = d4open(&code, dos("LIST").c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(d4leaseTake(pass), r4locked);
    ASSERT_EQ(d4close(other), 0);

    // The child reports its open through ready and waits on done, so the parent's check falls
    // while the table is surely open.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (child == 0) {
        CODE4 c;
        if (code4init(&c) != 0) _exit(2);
        DATA4* keeps = d4open(&c, dos("LIST").c_str());
        char byte = keeps ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1 || read(done[0], &byte, 1) != 1) _exit(2);
        // Leaves without running the test program's exit handlers in the child; the kernel closes
        // the table.
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_EQ(d4leaseTake(pass), r4locked) << "another process keeps the table open";
    ASSERT_EQ(write(done[1], "x", 1), 1);
    int status = 0;
    // Once the child is reaped its descriptors are closed, so the next take cannot race with its
    // exit.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(d4leaseTake(pass), r4success);
    ASSERT_EQ(d4close(pass), 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

}  // namespace
