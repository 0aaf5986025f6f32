#include "host/runtime/runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "host/runtime/faultinjection.h"
#include "tests/paths/tempdrive.h"

namespace {

using Outcome = runtime::NewNamesFirst::Outcome;

struct Library {
    TempDrive d{'D'};
    Library() {
        d.makeDir("DEF");
        d.makeDir("T");
        for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) d.write(std::string("DEF/") + name, name);
        d.write("T/B.ZIP", "old");  // a taken name: replaced by the ordinary move
    }
    bool there(const std::string& relative) const { return std::filesystem::exists(d.host(relative)); }
};

runtime::FileStamp stampOf(const std::string& dosPath) {
    runtime::FileStamp stamp;
    EXPECT_EQ(runtime::fileStamp(dosPath.c_str(), stamp), 0) << dosPath;
    return stamp;
}

void linkAll(const Library& l, runtime::NewNamesFirst& names) {
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) {
        const std::string from = l.d.dos(std::string("DEF/") + name);
        names.link(from, l.d.dos(std::string("T/") + name), stampOf(from));
    }
}

TEST(NewNamesFirst, EveryNewNameFirstOneFlushThenTheOldNames) {
    Library l;
    runtime::NewNamesFirst names;
    linkAll(l, names);
    // Under both names, none removed yet; the taken name is left as it was.
    EXPECT_TRUE(l.there("T/A.ZIP") && l.there("T/C.ZIP") && l.there("DEF/A.ZIP") && l.there("DEF/C.ZIP"));
    EXPECT_EQ(l.d.read("T/B.ZIP"), "old");
    long before = sysio::operationCount();
    EXPECT_EQ(names.complete(l.d.dos("DEF/A.ZIP")), Outcome::moved);
    // The target directory's flush, the removal and its directory's flush.
    EXPECT_EQ(sysio::operationCount() - before, 3);
    before = sysio::operationCount();
    EXPECT_EQ(names.complete(l.d.dos("DEF/C.ZIP")), Outcome::moved);
    EXPECT_EQ(sysio::operationCount() - before, 2);  // no second flush of the target directory
    EXPECT_EQ(names.complete(l.d.dos("DEF/B.ZIP")), Outcome::notLinked);
    EXPECT_FALSE(l.there("DEF/A.ZIP") || l.there("DEF/C.ZIP"));
    EXPECT_EQ(l.d.read("T/A.ZIP"), "A.ZIP");
    EXPECT_TRUE(l.there("DEF/B.ZIP"));
}

TEST(NewNamesFirst, AFailedFlushOrLinkRemovesNoOldName) {
    struct Case {
        const char* what;
        long faultAt;  // counted from the open of the target directory, or after the links
        bool beforeLinks;
    } cases[] = {{"the target directory's flush", 1, false}, {"the first link", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Library l;
        runtime::NewNamesFirst names;
        if (c.beforeLinks) sysio::armFault(c.faultAt);
        linkAll(l, names);
        if (!c.beforeLinks) sysio::armFault(c.faultAt);
        errno = 0;
        EXPECT_EQ(names.complete(l.d.dos("DEF/A.ZIP")), Outcome::failed);
        EXPECT_EQ(errno, EIO);
        sysio::disarmFault();
        EXPECT_EQ(names.complete(l.d.dos("DEF/C.ZIP")), c.beforeLinks ? Outcome::moved : Outcome::failed);
        EXPECT_TRUE(l.there("DEF/A.ZIP"));
        EXPECT_EQ(l.there("DEF/C.ZIP"), !c.beforeLinks);
    }
}

TEST(NewNamesFirst, AMoveToAnotherDriveIsLeftToTheOrdinaryMove) {
    Library l;
    ::setenv("VARREL_DRIVE_E", l.d.root().c_str(), 1);  // a second letter on the same tree
    runtime::NewNamesFirst names;
    names.link(l.d.dos("DEF/A.ZIP"), "E:\\T\\A.ZIP", stampOf(l.d.dos("DEF/A.ZIP")));
    EXPECT_FALSE(l.there("T/A.ZIP"));
    EXPECT_EQ(names.complete(l.d.dos("DEF/A.ZIP")), Outcome::notLinked);
    ::unsetenv("VARREL_DRIVE_E");
}

TEST(NewNamesFirst, AnotherFileUnderTheOldNameOrTheNewNameInAnyCaseIsLeftToTheOrdinaryMove) {
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "the target's names kept" : "the target's names not yet read");
        Library l;
        l.d.write("T/c.zip", "taken");  // the new name taken in another letter case
        if (kept) {
            EXPECT_FALSE(runtime::exists(l.d.dos("T/NONE.ZIP").c_str()));  // reads T's names
        }
        runtime::NewNamesFirst names;
        const runtime::FileStamp a = stampOf(l.d.dos("DEF/A.ZIP"));
        // Another file under the name (the old one kept, so that its number is not reused).
        ASSERT_EQ(::rename(l.d.host("DEF/A.ZIP").c_str(), l.d.host("DEF/A.OLD").c_str()), 0);
        l.d.write("DEF/A.ZIP", "another file, of another size");
        names.link(l.d.dos("DEF/A.ZIP"), l.d.dos("T/A.ZIP"), a);
        names.link(l.d.dos("DEF/C.ZIP"), l.d.dos("T/C.ZIP"), stampOf(l.d.dos("DEF/C.ZIP")));
        EXPECT_FALSE(l.there("T/A.ZIP"));
        EXPECT_FALSE(l.there("T/C.ZIP"));
        EXPECT_EQ(l.d.read("T/c.zip"), "taken");
        EXPECT_EQ(names.complete(l.d.dos("DEF/A.ZIP")), Outcome::notLinked);
        EXPECT_EQ(names.complete(l.d.dos("DEF/C.ZIP")), Outcome::notLinked);
    }
}

}  // namespace
