// What the change notices let the run-time skip: a name that a known directory's kept names
// lack, and a file that no notice says has changed.
#include "host/runtime/runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tests/paths/tempdrive.h"

namespace {

// The answer true from lacks() is a promise that the name is free, so a caller may skip asking the
// path. False promises nothing: the name may be taken, or the directory can't tell.
TEST(KnownDirectory, LacksOnlyWhatItsKeptNamesLack) {
    TempDrive d('K');
    d.makeDir("T");
    d.write("T/Taken.ZIP", "x");
    runtime::KnownDirectory directory;
    ASSERT_TRUE(directory.find(d.dos("T\\").c_str()));
    EXPECT_FALSE(directory.lacks("FREE.ZIP"));  // its names not read yet: the path is asked
    EXPECT_FALSE(runtime::exists(d.dos("T\\FREE.ZIP").c_str()));  // reads them
    // No file FREE exists, yet "FREE." gets false: a name with a final dot, like ".", is not
    // settled by the kept names and is left to the path.
    struct Case {
        const char* name;
        bool lacked;
    } cases[] = {{"FREE.ZIP", true}, {"TAKEN.ZIP", false}, {"taken.zip", false}, {"FREE.", false}, {".", false}};
    for (const Case& c : cases) EXPECT_EQ(directory.lacks(c.name), c.lacked) << c.name;
    // A name that another process makes is seen at the next question.
    std::ofstream(d.host("T/free.zip")) << "new";
    EXPECT_FALSE(directory.lacks("FREE.ZIP"));
    ASSERT_EQ(std::remove(d.host("T/free.zip").c_str()), 0);
    EXPECT_TRUE(directory.lacks("FREE.ZIP"));
    runtime::KnownDirectory missing;
    EXPECT_FALSE(missing.find(d.dos("NONE\\").c_str()));
    EXPECT_FALSE(missing.lacks("FREE.ZIP"));
}

// The watch may report no change only if the table's bytes and its name are both untouched, since
// a caller would then rely on what it read before.
TEST(FileWatch, TellsEveryChangeOfTheFileAndOfItsName) {
    TempDrive d('W');
    d.write("TABLE.DBF", "rows");
    d.write("OTHER.DBF", "rows");
    const std::string table = d.host("TABLE.DBF");
    struct Case {
        const char* what;
        void (*change)(const TempDrive&);
        bool changed;
    } cases[] = {
        {"nothing", [](const TempDrive&) {}, false},
        {"another file written and replaced",
         [](const TempDrive& t) {
             // OTHER.DBF lies in the same directory as the table, so changes there must be told
             // apart by name.
             std::ofstream(t.host("OTHER.DBF"), std::ios::app) << "more";
             t.write("OTHER.NEW", "x");
             std::rename(t.host("OTHER.NEW").c_str(), t.host("OTHER.DBF").c_str());
         },
         false},
        {"written in place", [](const TempDrive& t) { std::ofstream(t.host("TABLE.DBF"), std::ios::in | std::ios::out) << "R"; },
         true},
        {"appended to", [](const TempDrive& t) { std::ofstream(t.host("TABLE.DBF"), std::ios::app) << "more"; }, true},
        {"replaced by a rename",
         [](const TempDrive& t) {
             t.write("TABLE.NEW", "rows");
             std::rename(t.host("TABLE.NEW").c_str(), t.host("TABLE.DBF").c_str());
         },
         true},
        {"removed and made again",
         [](const TempDrive& t) {
             std::remove(t.host("TABLE.DBF").c_str());
             // The table held the same text before, so the change must be noticed without any
             // difference in content or size.
             t.write("TABLE.DBF", "rows");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new watch for each case, because a reported change ends the old one.
        runtime::FileWatch watch;
        ASSERT_TRUE(watch.watch(table.c_str()));
        EXPECT_FALSE(watch.changed());
        c.change(d);
        EXPECT_EQ(watch.changed(), c.changed);
        EXPECT_EQ(watch.watching(), !c.changed);  // a change ends the watch
    }
    runtime::FileWatch none;
    EXPECT_FALSE(none.watch(d.host("NONE.DBF").c_str()));
    // A watch that never began answers "changed", so nobody skips a read because of it.
    EXPECT_TRUE(none.changed());
}

}  // namespace
