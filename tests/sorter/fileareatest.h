#pragma once
// Shared pieces of the FileArea tests: the library of three areas, the listing of two entries,
// a look at the working copy's lock from another process, and the fixture.
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/terminal/headless.h"
#include "tests/sorter/areatest.h"

namespace bbstest {

// Three areas: DEFAULT on a disk with drive letter C, NOLETTER on a disk without a letter
// (its disk name stored in other case with blanks around it), LOST on a disk that the disk
// table does not hold.
inline std::string library(const std::string& defaultListing, const std::string& defaultFiles = "[]") {
    return R"({"setup": "\\BBS\\", "arealist": "MAIN", "highdir": 123,
      "disks": [{"name": "C-DRIVE", "drive": "C", "online": "Y", "cdrom": "N", "number": 7},
                {"name": " c-nodrive ", "drive": " ", "online": "t", "cdrom": "Y", "number": 3}],
      "areas": [
        {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
         "listing": )" + defaultListing + R"(, "files": )" + defaultFiles + R"(},
        {"tag": "NOLETTER", "disk": "C-NODRIVE", "dir": "\\FILES\\NOLETTER\\", "table": 123,
         "listing": [[0, "", 0, "", "No letter", 0], [1, "X.ZIP", 1, "1999-12-31", "x", 2]]},
        {"tag": "LOST", "disk": "MISSING", "dir": "\\FILES\\LOST\\", "table": 5, "listing": []}]})";
}

inline const char* const twoEntries = R"([[0, "", 0, "", "Header", 0], [1, "A.ZIP", 1, "1995-01-02", "a", 3],
                             [2, "", 0, "", "more a", 0], [1, "B.ZIP", 2, "1996-02-03", "b", 4]])";

inline const std::vector<std::string> twoEntriesDump = {
    " 0||0||Header|0", " 1|A.ZIP|1|19950102|a|3", " 2||0||more a|0", " 1|B.ZIP|2|19960203|b|4"};

// Whether another process can take a write lock on the host file now.
inline bool lockedElsewhere(const std::string& hostPath) {
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(hostPath.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        int rc = ::fcntl(fd, F_OFD_SETLK, &lock);
        ::_exit(fd >= 0 && rc != 0 ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

inline std::string contents(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileAreaTest : public ::testing::Test {
protected:
    void SetUp() override { terminal::headless::enable(); }
};

}  // namespace bbstest
