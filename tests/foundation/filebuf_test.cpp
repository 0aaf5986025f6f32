/*
 * Checks a directory search object that holds one found entry at a time. findFirst and findNext
 * return true when nothing was found, and that result also clears the valid flag, after which the
 * accessors throw until a new search succeeds. The attribute mask is consulted when a search
 * starts, so the tests change it and then call findFirst again. Files are made on a temporary
 * drive D: with fixed times, so that the packed date and time words can be compared exactly.
 */
#include "foundation/filebuf.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "tests/paths/tempdrive.h"

namespace {

// Runs one accessor and returns the text of the error it throws. Another kind of exception is not
// caught here and fails the test, and the placeholder result matches none of the expected
// messages.
std::string messageOf(void (*read)(const FileBuffer&), const FileBuffer& buffer) {
    try {
        read(buffer);
    } catch (const FileBufferError& error) {
        return error.message;
    }
    return "<nothing thrown>";
}

// The lambdas capture nothing, so they convert to plain function pointers and fit in a table.
// isDirectory shares the attribute message because it reads the same field.
void expectEveryAccessorThrows(const FileBuffer& buffer) {
    struct Accessor { void (*read)(const FileBuffer&); const char* message; } accessors[] = {
        {[](const FileBuffer& b) { (void)b.name(); }, "Attempt to read name from invalid file buffer."},
        {[](const FileBuffer& b) { (void)b.size(); }, "Attempt to read size from invalid file buffer."},
        {[](const FileBuffer& b) { (void)b.attribute(); }, "Attempt to read attribute from invalid file buffer."},
        {[](const FileBuffer& b) { (void)b.isDirectory(); }, "Attempt to read attribute from invalid file buffer."},
        {[](const FileBuffer& b) { (void)b.time(); }, "Attempt to read time from invalid file buffer."},
        {[](const FileBuffer& b) { (void)b.date(); }, "Attempt to read date from invalid file buffer."},
    };
    for (const Accessor& a : accessors) EXPECT_EQ(messageOf(a.read, buffer), a.message);
}

TEST(FileBufferWords, DateAndTimeDecoding) {
    // The date word holds years since 1980, month and day in 7, 4 and 5 bits: 0x2A6F is 21, 3 and
    // 15, thus 15 March 2001.
    RWDate date = FileBuffer::decodeDate(0x2A6F);
    EXPECT_EQ(date.dayOfMonth(), 15u);
    EXPECT_EQ(date.month(), 3u);
    EXPECT_EQ(date.year(), 2001u);
    // The time word holds hour, minute and half the seconds in 5, 6 and 5 bits: 0x6B5D is 13, 26
    // and 29, thus 13:26:58. An odd second cannot be stored.
    RWTime time = FileBuffer::decodeTime(0x2A6F, 0x6B5D);
    EXPECT_EQ(time.hour(), 13u);
    EXPECT_EQ(time.minute(), 26u);
    EXPECT_EQ(time.second(), 58u);
    EXPECT_EQ(time.date(), date);
}

class FileBufferSearch : public ::testing::Test {
protected:
    TempDrive d{'D'};
};

TEST_F(FileBufferSearch, StatesAndMessages) {
    FileBuffer buffer;
    EXPECT_EQ(buffer.handle, 0u);
    EXPECT_EQ(buffer.count, 1u);
    EXPECT_EQ(buffer.attributeMask, 0x21u);
    EXPECT_FALSE(buffer.valid);
    expectEveryAccessorThrows(buffer);

    d.write("One.Zip", "12345");
    std::tm t{};
    t.tm_year = 101; t.tm_mon = 2; t.tm_mday = 15; t.tm_hour = 13; t.tm_min = 26; t.tm_sec = 58; t.tm_isdst = -1;
    struct timespec times[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, d.host("One.Zip").c_str(), times, 0), 0);

    EXPECT_FALSE(buffer.findFirst("D:\\*.*"));
    EXPECT_TRUE(buffer.valid);
    EXPECT_STREQ(buffer.name(), "One.Zip");
    EXPECT_EQ(buffer.size(), 5u);
    EXPECT_EQ(buffer.attribute(), 0x20u);
    EXPECT_FALSE(buffer.isDirectory());
    EXPECT_EQ(buffer.entry.fdateLastWrite, 0x2A6F);
    EXPECT_EQ(buffer.entry.ftimeLastWrite, 0x6B5D);
    EXPECT_EQ(buffer.date(), RWDate(15, 3, 2001));
    EXPECT_EQ(buffer.time().hour(), 13u);
    EXPECT_EQ(buffer.time().second(), 58u);

    EXPECT_TRUE(buffer.findNext());
    EXPECT_FALSE(buffer.valid);
    expectEveryAccessorThrows(buffer);

    // A second search ends the first one.
    HDIR first = buffer.handle;
    EXPECT_FALSE(buffer.findFirst("D:\\ONE.ZIP"));
    // Closing the old handle by hand fails, which proves that the new findFirst had already closed
    // it.
    EXPECT_EQ(DosFindClose(first), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(buffer.findFirst("D:\\*.DBF"));
    expectEveryAccessorThrows(buffer);
}

TEST_F(FileBufferSearch, DefaultMaskSkipsDirectoriesAndHiddenFiles) {
    d.makeDir("Sub");
    d.write(".hidden", "h");
    FileBuffer buffer;
    // The directory and the hidden file both exist, yet the default mask 0x21 admits neither.
    EXPECT_TRUE(buffer.findFirst("D:\\*.*"));
    buffer.includeDirectories(true);
    EXPECT_FALSE(buffer.findFirst("D:\\*.*"));
    EXPECT_STREQ(buffer.name(), "Sub");
    EXPECT_TRUE(buffer.isDirectory());
    buffer.includeDirectories(false);
    buffer.includeReadOnly(false);
    EXPECT_EQ(buffer.attributeMask, 0x20u);
    // 0x27 adds the hidden bit 0x02 but not the directory bit 0x10, so Sub is passed over and
    // .hidden comes first with 0x20 + 0x02 = 0x22.
    buffer.setAttributeMask(0x27);
    EXPECT_FALSE(buffer.findFirst("D:\\*.*"));
    EXPECT_STREQ(buffer.name(), ".hidden");
    EXPECT_EQ(buffer.attribute(), 0x22u);
    // A missing directory is nothing found; the destructor's close of what is left is harmless.
    EXPECT_TRUE(buffer.findFirst("D:\\NOWHERE\\*.*"));
}

}  // namespace
