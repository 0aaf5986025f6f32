// The one copy under both programs' file copies: what the copy takes of its source, and a
// hidden name of its own that is never followed elsewhere.
#include "host/runtime/filecopy.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/runtime/sysio.h"
#include "tests/paths/tempdrive.h"

namespace {

class WriteCopy : public ::testing::Test {
protected:
    TempDrive d{'D'};

    // Copies the host file Source onto Target with the options; 0 or the errno of the failure.
    int copy(const runtime::CopyOptions& options) {
        const int input = ::open(d.host("Source").c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(input, 0);
        const int rc = runtime::writeCopy(input, d.host("Target"), options);
        const int error = errno;
        ::close(input);
        return rc == 0 ? 0 : error;
    }
};

TEST_F(WriteCopy, TheSourcesModeAndTimeOnlyWhenAsked) {
    d.write("Source", std::string(200 * 1024, 'x'));   // more than one buffer
    d.setMode("Source", 0444);
    struct stat source {};
    ASSERT_EQ(::stat(d.host("Source").c_str(), &source), 0);
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, d.host("Source").c_str(), old, 0), 0);
    ASSERT_EQ(::stat(d.host("Source").c_str(), &source), 0);

    runtime::CopyOptions kept;
    kept.attributes = &source;
    ASSERT_EQ(copy(kept), 0);
    struct stat copied {};
    ASSERT_EQ(::stat(d.host("Target").c_str(), &copied), 0);
    EXPECT_EQ(d.read("Target"), d.read("Source"));
    EXPECT_EQ(copied.st_mode & 0777, 0444u);
    EXPECT_EQ(copied.st_mtim.tv_sec, 1000000000);

    // Without the source's attributes: an ordinary writable file of now, which replaces.
    ::unlink(d.host("Target").c_str());
    d.write("Target", "old");
    runtime::CopyOptions plain;
    plain.replace = true;
    plain.durable = false;
    ASSERT_EQ(copy(plain), 0);
    ASSERT_EQ(::stat(d.host("Target").c_str(), &copied), 0);
    EXPECT_EQ(d.read("Target"), d.read("Source"));
    EXPECT_NE(copied.st_mode & S_IWUSR, 0u);
    EXPECT_GT(copied.st_mtim.tv_sec, 1000000000);
}

TEST_F(WriteCopy, ItsHiddenNameIsNeverFollowedAndATakenNameIsKept) {
    d.write("Source", "new");
    d.write("Elsewhere", "keep");
    // A leftover under the copy's hidden name, here a link to another file: it goes, and the
    // file it points to stays as it was.
    const std::string hidden = runtime::hiddenName(d.host("Target"), "tmp");
    EXPECT_EQ(hidden, d.host(".~Target." + std::to_string(::getpid()) + ".tmp"));
    ASSERT_EQ(::symlink(d.host("Elsewhere").c_str(), hidden.c_str()), 0);
    runtime::CopyOptions options;
    ASSERT_EQ(copy(options), 0);
    EXPECT_EQ(d.read("Target"), "new");
    EXPECT_EQ(d.read("Elsewhere"), "keep");
    EXPECT_FALSE(d.exists(".~Target." + std::to_string(::getpid()) + ".tmp"));

    // Without replace a taken name stays as it is, and nothing is left beside it.
    d.write("Source", "newer");
    EXPECT_EQ(copy(options), EEXIST);
    EXPECT_EQ(d.read("Target"), "new");
    EXPECT_FALSE(d.exists(".~Target." + std::to_string(::getpid()) + ".tmp"));
}

}  // namespace
