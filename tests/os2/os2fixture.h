#pragma once
// Shared pieces of the OS/2 program's call tests: file times and status on the host, a
// directory search read to its end, and the fixture with drive D:.
#include "host/os2api/doscalls.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/paths/tempdrive.h"

namespace os2test {

inline void setModified(const std::string& hostPath, std::time_t moment, long nanoseconds = 0) {
    struct timespec times[2] = {{moment, nanoseconds}, {moment, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0);
}

inline struct stat statOf(const std::string& hostPath) {
    struct stat info{};
    ::stat(hostPath.c_str(), &info);
    return info;
}

// The names that a search returns, record by record.
inline std::vector<std::string> search(const std::string& spec, ULONG mask, APIRET* result = nullptr) {
    std::vector<std::string> names;
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 entry;
    ULONG count = 1;
    APIRET rc = DosFindFirst(spec.c_str(), &handle, mask, &entry, sizeof entry, &count, FIL_STANDARD);
    if (result != nullptr) *result = rc;
    if (rc != NO_ERROR) {
        EXPECT_EQ(handle, HDIR_CREATE) << "a failed search keeps the handle as it was";
        return names;
    }
    while (rc == NO_ERROR) {
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(entry.cchName, std::strlen(entry.achName));
        names.push_back(entry.achName);
        count = 1;
        rc = DosFindNext(handle, &entry, sizeof entry, &count);
    }
    EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    return names;
}

class DosCalls : public ::testing::Test {
protected:
    TempDrive d{'D'};
};

}  // namespace os2test
