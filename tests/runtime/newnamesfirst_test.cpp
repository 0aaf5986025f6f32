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

void linkAll(const Library& l, runtime::NewNamesFirst& names) {
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"})
        names.link(l.d.dos(std::string("DEF/") + name), l.d.dos(std::string("T/") + name));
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
        long faultAt;  // counted from the first link
        bool beforeLinks;
    } cases[] = {{"the target directory's flush", 1, false}, {"the first link", 1, true}};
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
    names.link(l.d.dos("DEF/A.ZIP"), "E:\\T\\A.ZIP");
    EXPECT_FALSE(l.there("T/A.ZIP"));
    EXPECT_EQ(names.complete(l.d.dos("DEF/A.ZIP")), Outcome::notLinked);
    ::unsetenv("VARREL_DRIVE_E");
}

}  // namespace
