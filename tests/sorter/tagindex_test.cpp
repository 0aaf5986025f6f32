// The walk's tag lookups answer as a search of the tag table from its first row does (the
// first live row of the tag, letter case ignored, blanks stripped), also after the table
// has changed under them, in place or replaced.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/database.h"
#include "database/datfield.h"
#include "host/xbase/xbase.h"
#include "sorter/filearea.h"
#include "sorter/tagindex.h"
#include "tests/paths/tempdrive.h"

namespace {

struct Row {
    const char* tag;
    bool deleted;
};

// Rows 1 to 11; the same tag in several rows and letter cases, deleted rows before live ones.
const std::vector<Row> rows = {
    {"DEFAULT", false}, {"tools", true},   {"Tools", false}, {"TOOLS", false},
    {"  games", false}, {"GONE", true},    {"Games", false}, {"MiXeD", false},
    {"", false},        {"default", false}, {"TOOLS2", false},
};

// Looked up in this order, so that later rows are read before earlier ones are asked for.
const std::vector<std::string> queries = {
    "mixed", "TOOLS", "nothere", "GONE", "tools", "games", " GAMES", "Default", "tools2", "",
    "TOOLS2 ", "other", "newarea", "gone", "MIXED",
};

class TagIndexTest : public ::testing::Test {
protected:
    TagIndexTest() : drive('T'), path(drive.dos("_TNAMES.DBF")) {}

    void makeTable(const std::string& dosPath) {
        Database t(dosPath.c_str(), getDatabaseEnvironment());
        t.addField("TICKAREA", 'C', 20, 0);
        t.addField("DIRFILE", 'C', 12, 0);
        t.create();
        for (const Row& r : rows) append(t, r.tag, r.deleted);
        t.close();
    }
    static void append(Database& t, const char* tag, bool deleted) {
        ASSERT_EQ(d4appendBlank(t.handle), 0);
        t.field("TICKAREA").assign(tag);
        if (deleted) d4delete(t.handle);
    }
    // The table's last change set back to a time long past (another each time), so that
    // what was read of it may be kept until it changes.
    void age() {
        ++ages;
        struct timespec times[2] = {{1700000000 + ages, 0}, {1700000000 + ages, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, drive.host("_TNAMES.DBF").c_str(), times, 0), 0);
    }

    // The search's answer from a handle of its own: the row, or 0.
    long searched(const std::string& tag) const {
        Database t(path.c_str(), getDatabaseEnvironment());
        t.open();
        t.top();
        bool missing = FileArea::findLive(t, "TICKAREA", RWCString(tag.c_str()), RWCString::ignoreCase);
        long row = missing ? 0 : d4recNo(t.handle);
        t.close();
        return row;
    }
    // Every query through the index agrees with the search, the table left on the row (at
    // its end when none).
    void expectSearchAnswers(TagIndex& index, Database& t) const {
        for (const std::string& tag : queries) {
            bool missing = index.find(RWCString(tag.c_str()));
            long row = missing ? 0 : d4recNo(t.handle);
            EXPECT_EQ(row, searched(tag)) << '"' << tag << '"';
            if (missing) {
                EXPECT_TRUE(d4eof(t.handle)) << '"' << tag << '"';
            } else {
                RWCString text;
                EXPECT_EQ(t.field("TICKAREA").getText(text, RWCString::both).compareTo(tag.c_str(), RWCString::ignoreCase), 0);
            }
        }
    }

    TempDrive drive;
    std::string path;
    int ages = 0;
};

TEST_F(TagIndexTest, AnswersAsTheSearchAsTheTableChanges) {
    makeTable(path);
    age();
    Database tnames(path.c_str(), getDatabaseEnvironment());
    tnames.open();
    TagIndex index(tnames);
    {
        SCOPED_TRACE("as made");
        EXPECT_EQ(searched("tools"), 3);  // the fixture is what the cases assume
        EXPECT_EQ(searched("games"), 5);
        expectSearchAnswers(index, tnames);
    }
    {
        // The BBS changes rows in place (the size stays, and the last change is set back to
        // what it was): the first TOOLS row deleted, GONE recalled, a tag renamed.
        Database bbs(path.c_str(), getDatabaseEnvironment());
        bbs.open();
        bbs.go(3);
        d4delete(bbs.handle);
        bbs.go(6);
        d4recall(bbs.handle);
        bbs.go(8);
        bbs.field("TICKAREA").assign("OTHER");
        bbs.close();
        age();
        SCOPED_TRACE("changed in place");
        EXPECT_EQ(searched("tools"), 4);
        expectSearchAnswers(index, tnames);
    }
    {
        // The BBS appends a row.
        Database bbs(path.c_str(), getDatabaseEnvironment());
        bbs.open();
        append(bbs, "NewArea", false);
        bbs.close();
        age();
        SCOPED_TRACE("appended");
        EXPECT_EQ(searched("NEWAREA"), 12);
        expectSearchAnswers(index, tnames);
    }
    {
        // The pass puts a new table in the old one's place, reopening its handle, as for a
        // new area: a table of the same size, two tags swapped.
        tnames.close();
        std::string fresh = drive.dos("_TNAMES.NEW");
        makeTable(fresh);
        Database reorder(fresh.c_str(), getDatabaseEnvironment());
        reorder.open();
        append(reorder, "NewArea", false);
        reorder.go(3);
        reorder.field("TICKAREA").assign("games");
        reorder.go(5);
        reorder.field("TICKAREA").assign("Tools");
        reorder.close();
        ASSERT_EQ(std::rename(drive.host("_TNAMES.NEW").c_str(), drive.host("_TNAMES.DBF").c_str()), 0);
        age();
        tnames.open();
        SCOPED_TRACE("replaced");
        EXPECT_EQ(searched("games"), 3);
        expectSearchAnswers(index, tnames);
    }
    tnames.close();
}

}  // namespace
