#pragma once
// Shared pieces of the DOS program's tests: file times, contents and directory entries on the
// host, and the fixture with drives C: and D: (C: current).
#include "host/os2api/os2.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/runtime/faultinjection.h"
#include "tests/paths/tempdrive.h"

namespace dostest {

inline void setModified(const std::string& hostPath, std::time_t moment) {
    struct timespec times[2] = {{moment, 0}, {moment, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0);
}

inline std::time_t modified(const std::string& hostPath) {
    struct stat info{};
    ::stat(hostPath.c_str(), &info);
    return info.st_mtime;
}

inline std::string readFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names of the directory's entries, hidden temporary files included.
inline std::vector<std::string> entries(const std::string& hostDir) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(hostDir)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class DosProgramCalls : public ::testing::Test {
protected:
    TempDrive c{'C'};
    TempDrive d{'D'};
    void SetUp() override {
        c.makeDir("FILES/NEW");
        d.makeDir("WORK");
        ASSERT_EQ(DosSetDefaultDisk(3), NO_ERROR);
    }
    void TearDown() override { sysio::disarmFault(); }
};

}  // namespace dostest
