// The engine's error report as a separate process shows it: the exact bytes on standard
// output and one key read from standard input (end of input counts as the key).
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/xbase/support.h"

namespace {

struct ChildResult {
    std::string output;
    int status = -1;
};

// Runs body in a child whose standard input holds `input` (closed after it) and whose
// standard output is captured.
template <class Body>
ChildResult runChild(const std::string& input, bool closeInput, Body body) {
    int out[2], in[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(in), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (closeInput) {
            close(STDIN_FILENO);
        } else {
            dup2(in[0], STDIN_FILENO);
        }
        close(out[0]);
        close(out[1]);
        close(in[0]);
        close(in[1]);
        body();
        _exit(0);
    }
    close(out[1]);
    close(in[0]);
    if (!input.empty()) {
        EXPECT_EQ(write(in[1], input.data(), input.size()), ssize_t(input.size()));
    }
    close(in[1]);
    ChildResult result;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, size_t(n));
    close(out[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

TEST(EngineReport, FailedCreateIsReportedExactlyAndWaitsForOneKey) {
    TempDrive drive('T');
    const std::string name = drive.dos("NODIR\\LIST.DBF");
    ChildResult r = runChild("kq", false, [&] {
        CODE4 code;
        EXPECT_EQ(code4init(&code), 0);
        const FIELD4INFO fields[] = {{"A", 'C', 1, 0}, {nullptr, 0, 0, 0}};
        EXPECT_EQ(d4create(&code, name.c_str(), fields, nullptr), nullptr);
        // What is left of the input shows that exactly one key was taken.
        char rest[8] = {};
        ssize_t n = read(STDIN_FILENO, rest, sizeof rest);
        printf("|%d|%.*s", code.errorCode, int(n > 0 ? n : 0), rest);
        fflush(stdout);
    });
    EXPECT_EQ(r.output, "\r\n\r\nError Number   -20\r\nCreating File\r\nFile Name:\r\n" + name +
                            "\r\nPress a key ...|-20|q");
    EXPECT_TRUE(WIFEXITED(r.status));
}

TEST(EngineReport, ClosedInputCountsAsTheKey) {
    ChildResult r = runChild("", true, [] {
        CODE4 code;
        EXPECT_EQ(code4init(&code), 0);
        error4describe(&code, e4fieldName, 0, "DOSNAME", nullptr, nullptr);
        error4describe(&code, e4data, 0, "one", "two", "three");
        printf("|done");
        fflush(stdout);
    });
    EXPECT_EQ(r.output,
              "\r\n\r\nError Number  -210\r\nUnrecognized Field Name\r\nDOSNAME\r\nPress a key ..."
              "\r\n\r\nError Number  -200\r\nFile is not a Data File\r\none\r\ntwo\r\nthree\r\nPress a key ...|done");
    EXPECT_TRUE(WIFEXITED(r.status));
}

TEST(EngineReport, SwitchedOffReportsStillSetTheCode) {
    ChildResult r = runChild("", true, [] {
        CODE4 code;
        EXPECT_EQ(code4init(&code), 0);
        code.errOff = 1;
        error4describe(&code, e4read, 0, "x", nullptr, nullptr);
        printf("%d", code.errorCode);
        fflush(stdout);
    });
    EXPECT_EQ(r.output, "-100");
}

}  // namespace
