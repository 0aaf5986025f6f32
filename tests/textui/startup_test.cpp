// The global keyboard and console come to life before later global objects and go after them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(StartUp, KeyboardThenConsoleThenLaterObjectsAndBackAtExit) {
    std::string out;
    FILE* pipe = popen(STARTUP_ORDER, "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(out, "keyboard built\nconsole built\nhidden at exit\nunderline after console\n");
}
