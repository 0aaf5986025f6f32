// The screen on real processes: line mode and keys through pipes, and the full screen on a
// real terminal inside tmux.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the demo program with the given input on its standard input (a pipe that is closed
// after the input) and collects both output streams.
Result runDemo(const std::vector<std::string>& arguments, const std::string& input) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(SCREEN_DEMO));
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(SCREEN_DEMO, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (!input.empty()) {
        ssize_t written = write(in[1], input.data(), input.size());
        (void)written;
    }
    close(in[1]);
    Result result;
    std::array<pollfd, 2> fds{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
    int open = 2;
    while (open > 0 && poll(fds.data(), fds.size(), 10000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

TEST(LineMode, ErrorTextGoesToStandardErrorAsPlainText) {
    const Result r = runDemo({"line"}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "progress line\n");
    EXPECT_EQ(r.err, "Failure: CTL\\_GSET.DBF cannot be opened.\n");
}

// Teletype text may carry names out of tables: control characters other than the ones a
// teletype acts on show as their code page 437 glyphs, so no escape sequence reaches the
// terminal (ESC is the arrow U+2190).
TEST(LineMode, TeletypeTextCarriesNoControlSequences) {
    const Result r = runDemo({"tty", "Name \x1b]0;title\x07 \x1b[2J\x01\x7f end\r\n"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Name \u2190]0;title\x07 \u2190[2J\u263a\u2302 end\r\n");
}

TEST(LineMode, KeysFromAPipeAndEndOfInputAsEsc) {
    // Typed text, an arrow, a UTF-8 letter, Enter as LF; then the closed input reads as Esc.
    const Result r = runDemo({"keys", "7"}, "ab\x1b[A\xc3\xa9\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "97\n98\n18432\n130\n13\n27\n27\n");
    EXPECT_EQ(r.err, "");
}

TEST(LineMode, FullScreenWithoutATerminalStaysInMemory) {
    char pattern[] = "/tmp/varrel-dump-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("VARREL_SCREEN_DUMP", pattern, 1);
    const Result r = runDemo({"full"}, "\x1bOPx");
    unsetenv("VARREL_SCREEN_DUMP");
    std::ifstream dumpFile(pattern);
    std::vector<std::string> rows;
    for (std::string line; std::getline(dumpFile, line);) rows.push_back(line);
    std::remove(pattern);
    ASSERT_EQ(rows.size(), 25u);
    // The last picture: the key read from the pipe and the status line.
    EXPECT_NE(rows[7].find("KEY=3B00"), std::string::npos) << rows[7];
    EXPECT_EQ(rows[24].rfind(" Terminal demo  Varrel", 0), 0u) << rows[24];
    EXPECT_EQ(r.status, 0);
    // Nothing but the program's own output: no terminal control sequences.
    EXPECT_EQ(r.out, "progress line\nstdio line\n");
    EXPECT_EQ(r.err, "");
}

namespace {

class Tmux : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        char pattern[] = "/tmp/varrel-tmux-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        socket = "varrel-test-" + std::to_string(getpid());
        std::ofstream(dir + "/tmux.conf") << "set -g status off\nset -g default-terminal " << GetParam() << "\n";
    }
    void TearDown() override {
        if (socket.empty()) return;
        tmux("kill-server");
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    std::string command(const std::string& arguments) const {
        return "tmux -u -L " + socket + " -f '" + dir + "/tmux.conf' " + arguments;
    }
    int tmux(const std::string& arguments) const {
        return std::system((command(arguments) + " >/dev/null 2>&1").c_str());
    }
    std::string tmuxOutput(const std::string& arguments) const {
        std::string out;
        if (FILE* pipe = popen((command(arguments) + " 2>/dev/null").c_str(), "r")) {
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
            pclose(pipe);
        }
        return out;
    }
    std::string pane() const { return tmuxOutput("capture-pane -p -t demo"); }
    // Polls the pane until it shows the text; gives up after 20 seconds, which only a machine
    // under heavy load (a parallel test run) comes near.
    bool waitFor(const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (pane().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pane().find(text) != std::string::npos;
    }

    // What "stty -a" wrote into stty.txt after the program ended, with a blank in front so
    // that every mode reads " mode" (or " -mode").
    std::string sttyModes() const {
        std::ifstream sttyFile(dir + "/stty.txt");
        std::stringstream stty;
        stty << sttyFile.rdbuf();
        return " " + stty.str();
    }

    std::string dir;
    std::string socket;
};

}  // namespace

TEST_P(Tmux, FullScreenKeysAndRestoredTerminal) {
    const std::string script = std::string("env LANG=C.UTF-8 TERM=") + GetParam() + " " + SCREEN_DEMO +
                               " full; echo EXIT=\\$?; stty -a > " + dir + "/stty.txt; echo DONE; exec sleep 60";
    ASSERT_EQ(tmux("new-session -d -x 80 -y 25 -s demo \"" + script + "\""), 0);

    // The last line drawn before the program waits for a key.
    ASSERT_TRUE(waitFor("stdio line")) << pane();
    std::string screen = pane();
    std::istringstream lines(screen);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_GE(rows.size(), 25u) << screen;
    // The desktop of light shades, the cells written in code page 437, the status line.
    EXPECT_EQ(rows[0].substr(0, 3 * 3), "\u2591\u2591\u2591");
    EXPECT_NE(rows[5].find("Hello \u00e9t\u00e9"), std::string::npos) << rows[5];
    EXPECT_NE(rows[6].find("\u2554\u2550\u2557\u2592\u2593"), std::string::npos) << rows[6];
    EXPECT_EQ(rows[24].rfind(" Terminal demo  Varrel BBS file-library maintenance", 0), 0u) << rows[24];
    // The progress line written to std::cout went through the screen's teletype.
    EXPECT_NE(screen.find("progress line"), std::string::npos);
    // No control sequence of the presenter itself leaked into the teletype (ESC shows as an arrow).
    EXPECT_EQ(screen.find("\u2190"), std::string::npos) << screen;
    // And C stdio too, at the cursor (column 10 of row 9, after ten shades of three bytes each).
    std::string shades;
    for (int i = 0; i < 10; ++i) shades += "\u2591";
    EXPECT_EQ(rows[9].rfind(shades + "stdio line", 0), 0u) << rows[9];
    EXPECT_EQ(tmuxOutput("display -p -t demo '#{cursor_x},#{cursor_y}'"), "10,8\n");

    // Too small a window gets a message instead of the screen; back at 80x25 it is redrawn.
    tmux("resize-window -t demo -x 60 -y 20");
    ASSERT_TRUE(waitFor("at least 80 columns and 25 rows")) << pane();
    tmux("resize-window -t demo -x 80 -y 25");
    ASSERT_TRUE(waitFor("Terminal demo")) << pane();
    EXPECT_NE(pane().find("Hello \u00e9t\u00e9"), std::string::npos) << pane();

    // Keys as the terminal sends them: an arrow, a lone Esc (delivered after the escape delay),
    // a function key, a letter typed as UTF-8.
    for (const auto& [key, shown] : std::vector<std::pair<std::string, std::string>>{
             {"Up", "KEY=4800"}, {"Escape", "KEY=001B"}, {"F1", "KEY=3B00"}, {"\u00e9", "KEY=0082"}}) {
        tmux("send-keys -t demo '" + key + "'");
        ASSERT_TRUE(waitFor(shown)) << key << "\n" << pane();
    }
    tmux("send-keys -t demo x");
    ASSERT_TRUE(waitFor("DONE")) << pane();
    screen = pane();
    EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
    // The last picture stays, and the terminal is back to normal: main screen, cursor shown,
    // canonical input with echo.
    EXPECT_NE(screen.find("Terminal demo"), std::string::npos) << screen;
    EXPECT_EQ(tmuxOutput("display -p -t demo '#{alternate_on} #{cursor_flag}'"), "0 1\n");
    const std::string modes = sttyModes();
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo"), std::string::npos) << modes;
    EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
    EXPECT_EQ(modes.find(" -echo "), std::string::npos) << modes;
}

// Lines written faster than the terminal is updated are held a few milliseconds at most: the
// last line of a burst shows while the program waits without writing or reading a key.
TEST_P(Tmux, LastLineOfABurstShowsWhileTheProgramWaits) {
    const std::string script = std::string("env LANG=C.UTF-8 TERM=") + GetParam() + " " + SCREEN_DEMO +
                               " burst; exec sleep 60";
    ASSERT_EQ(tmux("new-session -d -x 80 -y 25 -s demo \"" + script + "\""), 0);
    ASSERT_TRUE(waitFor("Waiting for the last line")) << pane();
    EXPECT_NE(pane().find("Sorting: line 200"), std::string::npos) << pane();
}

// Started with its standard input closed on a terminal, the program reads the end of input
// (Esc for every wait) and ends by itself; it never takes its keys from the terminal instead.
TEST_P(Tmux, ClosedStandardInputOnATerminalNeverWaits) {
    const std::string script = std::string("env LANG=C.UTF-8 TERM=") + GetParam() + " " + SCREEN_DEMO +
                               " full <&-; echo EXIT=\\$?; echo DONE; exec sleep 60";
    ASSERT_EQ(tmux("new-session -d -x 80 -y 25 -s demo \"" + script + "\""), 0);
    ASSERT_TRUE(waitFor("DONE")) << pane();
    const std::string screen = pane();
    EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
    EXPECT_NE(screen.find("KEY=001B"), std::string::npos) << screen;
    EXPECT_EQ(tmuxOutput("display -p -t demo '#{alternate_on} #{cursor_flag}'"), "0 1\n");
}

TEST_P(Tmux, TerminatingSignalsRestoreTheTerminal) {
    // Ctrl-C typed on the terminal, and SIGTERM, SIGHUP, SIGQUIT and SIGABRT sent to the process.
    struct Way {
        const char* name;
        int signalNumber;   // 0: typed Ctrl-C
        int exitStatus;
    };
    // SIGQUIT (Ctrl-\\ on the terminal) and SIGABRT (an abort, an uncaught exception) end the
    // program as abruptly; the terminal comes back all the same.
    for (const Way& way : {Way{"Ctrl-C", 0, 130}, Way{"SIGTERM", SIGTERM, 143}, Way{"SIGHUP", SIGHUP, 129},
                           Way{"SIGQUIT", SIGQUIT, 131}, Way{"SIGABRT", SIGABRT, 134}}) {
        SCOPED_TRACE(way.name);
        // Each way gets a server of its own: a new session started on the socket of a server
        // that is still shutting down after its last session ended can fail.
        tmux("kill-server");
        socket = "varrel-test-" + std::to_string(getpid()) + "-" + std::to_string(way.exitStatus);
        const std::string pidFile = dir + "/pid";
        std::remove(pidFile.c_str());
        std::remove((dir + "/stty.txt").c_str());
        // The shell traps Ctrl-C (its child gets the default action) so that it lives on to report.
        const std::string script = std::string("ulimit -c 0; trap : INT; env LANG=C.UTF-8 SCREEN_DEMO_PID_FILE=") + pidFile +
                                   " TERM=" +
                                   GetParam() + " " + SCREEN_DEMO + " full; echo EXIT=\\$?; stty -a > " + dir +
                                   "/stty.txt; echo DONE; exec sleep 60";
        ASSERT_EQ(tmux("new-session -d -x 80 -y 25 -s demo \"" + script + "\""), 0);
        ASSERT_TRUE(waitFor("stdio line")) << pane();
        if (way.signalNumber == 0) {
            tmux("send-keys -t demo C-c");
        } else {
            long pid = 0;
            std::ifstream(pidFile) >> pid;
            ASSERT_GT(pid, 0);
            ASSERT_EQ(kill(static_cast<pid_t>(pid), way.signalNumber), 0);
        }
        ASSERT_TRUE(waitFor("DONE")) << pane();
        EXPECT_NE(pane().find("EXIT=" + std::to_string(way.exitStatus)), std::string::npos) << pane();
        EXPECT_EQ(tmuxOutput("display -p -t demo '#{alternate_on} #{cursor_flag}'"), "0 1\n");
        const std::string modes = sttyModes();
        EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
        EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
        EXPECT_EQ(modes.find(" -echo "), std::string::npos) << modes;
    }
}

// A failed index check ends the program at once (exit code 255, no static destructor runs);
// the terminal comes back all the same, with the report readable on the normal screen.
TEST_P(Tmux, FailedCheckGivesTheTerminalBackWithItsReport) {
    const std::string script = std::string("env LANG=C.UTF-8 TERM=") + GetParam() + " " + SCREEN_DEMO +
                               " assert; echo EXIT=\\$?; stty -a > " + dir + "/stty.txt; echo DONE; exec sleep 60";
    ASSERT_EQ(tmux("new-session -d -x 80 -y 25 -s demo \"" + script + "\""), 0);
    ASSERT_TRUE(waitFor("DONE")) << pane();
    // The report is on the first rows of the picture, which the shell's lines pushed up into
    // the pane's history.
    const std::string screen = tmuxOutput("capture-pane -p -S -10 -t demo");
    EXPECT_NE(screen.find("EXIT=255"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Assertion failed: i < len(), file datfield.h, line 1"), std::string::npos) << screen;
    EXPECT_NE(screen.find("ABNORMAL TERMINATION"), std::string::npos) << screen;
    EXPECT_EQ(tmuxOutput("display -p -t demo '#{alternate_on} #{cursor_flag}'"), "0 1\n");
    const std::string modes = sttyModes();
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_EQ(modes.find(" -echo "), std::string::npos) << modes;
}

INSTANTIATE_TEST_SUITE_P(Terminals, Tmux, ::testing::Values("tmux-256color", "screen", "linux"));
