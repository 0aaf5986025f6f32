// Whole-file and append locks between processes and within one process.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/xbase/support.h"

namespace {

using Clock = std::chrono::steady_clock;

// The clock is steady, so a change of the system time cannot upset the measured waits.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class Locks : public EngineTest {
protected:
    // Leaves one closed record, "A", so a test starts without an open handle or a lock and the
    // counts it expects begin at 1.
    void SetUp() override {
        DATA4* d = d4create(&code, dos("LOCKED").c_str(), listingFields(), nullptr);
        ASSERT_NE(d, nullptr);
        appendEntry(d, "A");
        EXPECT_EQ(d4close(d), 0);
    }

    // Runs body in a child process; returns what it wrote to the pipe (fd given to body).
    template <class Body>
    std::string child(Body body, int* status, std::function<void()> whileRunning = [] {}) {
        int p[2];
        EXPECT_EQ(pipe(p), 0);
        pid_t pid = fork();
        // The child sets up a CODE4 of its own and reports through the pipe, since a check that
        // fails here does not reach the parent's test results. It leaves by _exit, so neither the
        // rest of the test nor the parent's cleanup runs twice.
        if (pid == 0) {
            close(p[0]);
            CODE4 c;
            EXPECT_EQ(code4init(&c), 0);
            std::string out = body(c);
            if (write(p[1], out.data(), out.size()) < 0) _exit(2);
            _exit(0);
        }
        // The parent must give up its write end, or the read loop below would never see the end of
        // input.
        close(p[1]);
        // Runs beside the child and before the pipe is read, so this is where a test holds and
        // then releases a lock the child is waiting for.
        whileRunning();
        std::string out;
        char buffer[256];
        ssize_t n;
        while ((n = read(p[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
        close(p[0]);
        waitpid(pid, status, 0);
        return out;
    }
};

TEST_F(Locks, SecondProcessWaitsUntilTheLockIsReleased) {
    DATA4* d = d4open(&code, dos("LOCKED").c_str());
    ASSERT_EQ(d4lockAll(d), 0);
    EXPECT_TRUE(d4lockTest(d));
    const std::string name = dos("LOCKED");
    int status = 0;
    std::string out = child(
        [&](CODE4& c) {
            DATA4* o = d4open(&c, name.c_str());
            auto start = Clock::now();
            int rc = d4lockAll(o);
            // The parent holds the lock for 1.3 seconds after the fork, and the limit of 1.0
            // leaves 0.3 for the child to start and open the table.
            double waited = secondsSince(start);
            // The lock brings the count up to date: the parent appended before releasing.
            return std::to_string(rc) + " " + std::to_string(d4recCount(o)) + " " + (waited >= 1.0 ? "waited" : "early");
        },
        &status,
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1300));
            appendEntry(d, "B");
            EXPECT_EQ(d4unlock(d), 0);
        });
    // Result 0, then two records: "A" from the set-up and the parent's "B".
    EXPECT_EQ(out, "0 2 waited");
    EXPECT_EQ(d4close(d), 0);
}

TEST_F(Locks, AppendOfAnotherProcessWaitsForTheWholeFileLock) {
    DATA4* d = d4open(&code, dos("LOCKED").c_str());
    ASSERT_EQ(d4lockAll(d), 0);
    const std::string name = dos("LOCKED");
    int status = 0;
    std::string out = child(
        [&](CODE4& c) {
            DATA4* o = d4open(&c, name.c_str());
            auto start = Clock::now();
            // No lock is taken explicitly here; the append itself has to wait for the parent's
            // lock.
            int rc = d4appendBlank(o);
            return std::to_string(rc) + " " + std::to_string(d4recNo(o)) + (secondsSince(start) >= 1.0 ? " waited" : " early");
        },
        &status,
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            appendEntry(d, "B");
            EXPECT_EQ(d4unlock(d), 0);
        });
    // The child's record comes after the parent's: the count was read under the lock.
    EXPECT_EQ(out, "0 3 waited");
    EXPECT_EQ(d4close(d), 0);
    d = d4open(&code, dos("LOCKED").c_str());
    EXPECT_EQ(names(d), (std::vector<std::string>{"A", "B", ""}));
    EXPECT_EQ(d4close(d), 0);
}

// POSIX record locks of a process are dropped when it closes any descriptor of the file. The open
// and close through a second CODE4 would expose that, because the child could then take the lock.
TEST_F(Locks, ClosingAnotherDescriptorKeepsTheLockAndAttemptsCanBeLimited) {
    DATA4* d = d4open(&code, dos("LOCKED").c_str());
    ASSERT_EQ(d4lockAll(d), 0);
    {
        CODE4 other;
        EXPECT_EQ(code4init(&other), 0);
        DATA4* o = d4open(&other, dos("LOCKED").c_str());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(d4close(o), 0);
        EXPECT_EQ(code4initUndo(&other), 0);
    }
    const std::string name = dos("LOCKED");
    int status = 0;
    std::string out = child(
        [&](CODE4& c) {
            // The parent never unlocks while the child runs, so two attempts must end in r4locked
            // after a wait of 0.9 to 3 seconds instead of going on.
            c.lockAttempts = 2;
            DATA4* o = d4open(&c, name.c_str());
            auto start = Clock::now();
            int rc = d4lockAll(o);
            double waited = secondsSince(start);
            return std::to_string(rc) + (waited >= 0.9 && waited < 3 ? " retried" : " wrong");
        },
        &status);
    EXPECT_EQ(out, std::to_string(r4locked) + " retried");
    EXPECT_EQ(d4close(d), 0);
}

// Waiting for a lock held by the same thread could never end, so the second handle must be refused
// at once. It is opened with another spelling of the name, which must still count as the same
// file.
TEST_F(Locks, SameProcessNeverWaitsForItself) {
    DATA4* first = d4open(&code, dos("LOCKED").c_str());
    ASSERT_EQ(d4lockAll(first), 0);
    DATA4* second = d4open(&code, dos("locked.dbf").c_str());
    ASSERT_NE(second, nullptr);
    auto start = Clock::now();
    EXPECT_EQ(d4lockAll(second), r4locked);
    EXPECT_EQ(d4lockAppend(second), r4locked);
    EXPECT_EQ(d4appendBlank(second), r4locked);
    EXPECT_LT(secondsSince(start), 0.5);
    // The holder is found and, once closed, the lock can be taken.
    EXPECT_EQ(code4openedFile(&code, dos("LOCKED").c_str()), first);
    EXPECT_EQ(d4close(first), 0);
    EXPECT_EQ(d4lockAll(second), 0);
    // The holder itself appends under its own lock.
    EXPECT_EQ(d4appendBlank(second), 0);
    // "A" and the blank record just added: the append refused earlier left nothing behind.
    EXPECT_EQ(d4recCount(second), 2);
    EXPECT_EQ(d4unlock(second), 0);
    EXPECT_EQ(d4close(second), 0);
}

}  // namespace
