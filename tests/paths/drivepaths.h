#pragma once
// The fixture of the DOS path tests: a fresh temporary directory mapped to D:, with C:, E: and F:
// unmapped and the current drive and directories started over around each test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/paths/dospath.h"

// A fresh temporary directory mapped to D:, removed again afterwards.
class DrivePaths : public ::testing::Test {
protected:
    std::string root;
    std::string savedCwd;

    void SetUp() override {
        char pattern[] = "/tmp/varrel-paths-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        char real[PATH_MAX];
        ASSERT_NE(::realpath(pattern, real), nullptr);
        root = real;
        char cwd[PATH_MAX];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        savedCwd = cwd;
        ::unsetenv("VARREL_DRIVE_C");
        ::unsetenv("VARREL_DRIVE_E");
        ::unsetenv("VARREL_DRIVE_F");
        ::setenv("VARREL_DRIVE_D", root.c_str(), 1);
        hostpaths::reset();
    }
    void TearDown() override {
        ASSERT_EQ(::chdir(savedCwd.c_str()), 0);
        std::filesystem::remove_all(root);
        ::unsetenv("VARREL_DRIVE_D");
        ::unsetenv("VARREL_DRIVE_C");
        ::unsetenv("VARREL_DRIVE_E");
        ::unsetenv("VARREL_DRIVE_F");
        hostpaths::reset();
    }
    void makeDir(const std::string& relative) { ASSERT_EQ(::mkdir((root + "/" + relative).c_str(), 0777), 0); }
    void makeFile(const std::string& relative) { std::ofstream(root + "/" + relative) << "x"; }
    std::string resolved(const std::string& dos) {
        std::string host;
        if (!hostpaths::resolve(dos, host)) return "<false>";
        return host;
    }
};
