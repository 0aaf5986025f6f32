/*
 * Builds small .dbf tables on a temporary drive D: with a Python script and checks what FileList
 * reads from them, and which errors its constructor throws. A test that needs a table calls
 * makeTable first, because the constructor opens the table. rowsOf then walks the list and copies
 * the rows for comparison. The database environment and its key hook outlive a single test, so the
 * test that changes them puts them back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "database/database.h"
#include "foundation/filelist.h"
#include "tests/paths/tempdrive.h"

namespace {

struct Row {
    std::string name;
    std::int64_t size;
    std::string date;
};

std::vector<Row> rowsOf(FileList& list) {
    std::vector<Row> rows;
    // first() and next() return true at the end, so an empty list gives no rows and currentEntry()
    // is asked only while there is a row.
    for (bool end = list.first(); !end; end = list.next()) {
        const FileInfo* info = list.currentEntry();
        EXPECT_EQ(info->path, "");
        EXPECT_EQ(info->timeText, "");
        rows.push_back({info->name.data(), info->size, info->dateText.data()});
    }
    return rows;
}

bool operator==(const Row& a, const Row& b) { return a.name == b.name && a.size == b.size && a.date == b.date; }

class FileTable : public ::testing::Test {
protected:
    TempDrive d{'D'};
    void makeTable(const char* name, const char* variant = "") {
        std::string command = std::string(VARREL_PYTHON) + " " + VARREL_SOURCE_DIR +
                              "/tests/foundation/make_filetable.py " + d.host(name) + " " + variant;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
};

TEST_F(FileTable, ListsTheRowsOfOnePathInTableOrder) {
    makeTable("files.dbf");
    FileList list("C:\\FILES\\", "D:\\FILES");
    std::vector<Row> expected = {{"ONE.ZIP", 100, "03/15/01"}, {"README", 7, "01/01/99"}, {"LAST.ARJ", 0, "02/29/00"}};
    EXPECT_EQ(rowsOf(list), expected);
    EXPECT_FALSE(list.find("readme."));
    // A path without rows is no error: the table opens, here named with its extension, and first()
    // reports the end at once.
    FileList none("C:\\NOWHERE\\", "D:\\FILES.DBF");
    EXPECT_TRUE(none.first());
}

TEST_F(FileTable, LogicalSizeReadsOneOrZero) {
    makeTable("logical.dbf", "logical");
    FileList list("c:\\files\\", "D:\\LOGICAL");
    // Names and dates are those of the first test; only the sizes differ, 1, 1 and 0 in place of
    // 100, 7 and 0.
    std::vector<Row> expected = {{"ONE.ZIP", 1, "03/15/01"}, {"README", 1, "01/01/99"}, {"LAST.ARJ", 0, "02/29/00"}};
    EXPECT_EQ(rowsOf(list), expected);
}

TEST_F(FileTable, MissingTableIsAnError) {
    try {
        FileList list("C:\\FILES\\", "D:\\MISSING");
        FAIL() << "no error";
    } catch (const BaseError& error) {
        EXPECT_NE(std::string(error.message).find(" cannot be opened."), std::string::npos) << error.message;
    }
}

// Last in this file: the engine keeps its error code for the rest of the process.
TEST_F(FileTable, MissingFieldPassesOnItsOwnError) {
    makeTable("nosize.dbf", "nosize");
    int (*savedHook)() = error4keyHook;
    error4keyHook = [] { return 0; };  // the engine's report waits for no key
    // If the constructor throws nothing, this text stays and the comparison below fails with it.
    std::string message = "<nothing thrown>";
    try {
        FileList list("C:\\FILES\\", "D:\\NOSIZE");
    } catch (const BaseError& error) {
        message = error.message;
    }
    // The hook is global, so it is restored after the try block, on the path with an error and on
    // the one without.
    error4keyHook = savedHook;
    EXPECT_EQ(message, "SIZE: Invalid Field.");
    // The table was closed on the way out: nothing of it is still open.
    EXPECT_EQ(code4firstData(getDatabaseEnvironment()), nullptr);
    error4set(getDatabaseEnvironment(), 0);
}

}  // namespace
