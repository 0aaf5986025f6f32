// Sort by file name: byte order of the stored names, stable for equal names, the header
// block first, records between entries travelling with the entry above; the old listing is
// replaced in one step and the sort's own files are gone afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/baseerror.h"
#include "host/runtime/faultinjection.h"
#include "host/terminal/headless.h"
#include "host/xbase/xbase.h"
#include "sorter/filearea.h"
#include "tests/sorter/areatest.h"

using namespace bbstest;

namespace {

std::string library(const std::string& listing) {
    return R"({"setup": "\\BBS\\", "arealist": "MAIN",
      "disks": [{"name": "C-DRIVE", "drive": "C"}],
      "areas": [{"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 7,
                 "listing": )" + listing + "}]}";
}

std::vector<std::string> sorted(const std::string& name, const std::string& listing) {
    terminal::headless::enable();
    Library lib = makeLibrary(name, library(listing));
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    area.sortBy("DOSNAME");
    EXPECT_EQ(area.table.handle, nullptr);
    EXPECT_EQ(lib.files("\\BBS\\DIRFILES\\7"), std::vector<std::string>{"KW000007.DBF"});
    std::vector<std::string> dump = lib.dump("\\BBS\\DIRFILES\\7\\KW000007.DBF", false);
    EXPECT_EQ(dump.size() > 2 ? dump[2] : "", "size ok");
    return dump;
}

TEST(SortTest, ByteOrderOfNamesWithHeadersFirstAndLinesTravellingWithTheirEntry) {
    std::vector<std::string> dump = sorted("sort_main", R"([
        [0, "", 0, "", "Header one", 0],
        [0, "", 0, "", "Header two", 0],
        [2, "", 0, "", "orphan line below the header", 0],
        [1, "b.zip", 1, "1995-01-02", "lower b", 0],
        [2, "", 0, "", "b line", 0],
        [1, "AB.ZIP", 2, "1995-01-03", "ab", 0],
        [0, "", 0, "", "header between entries", 0],
        [1, "A.ZIP", 3, "1995-01-04", "a", 9],
        [1, "DUP.ZIP", 4, "1995-01-05", "dup first", 0],
        [1, "GONE.ZIP", 5, "1995-01-06", "deleted", 0, "*"],
        [2, "", 0, "", "gone line", 0],
        [1, "DUP.ZIP", 6, "1995-01-07", "dup second", 0],
        [1, "Z.ZIP", 7, "1995-01-08", "z", 0]])");
    EXPECT_EQ(dump, (std::vector<std::string>{
                        "records 10",
                        "fields ENTRYTYPE:N:2:0,DOSNAME:C:12:0,SIZE:N:4:0,DATE:D:8:0,DESCRIPTIO:C:76:0,DLCOUNT:N:3:0",
                        "size ok", " 0||0||Header one|0", " 0||0||Header two|0", " 1|A.ZIP|3|19950104|a|9",
                        " 1|AB.ZIP|2|19950103|ab|0", " 0||0||header between entries|0",
                        " 1|DUP.ZIP|4|19950105|dup first|0", " 1|DUP.ZIP|6|19950107|dup second|0",
                        " 1|Z.ZIP|7|19950108|z|0", " 1|b.zip|1|19950102|lower b|0", " 2||0||b line|0"}));
}

// A stored name sorts as its text: up to a NUL byte (a C string written into the field), the
// rest of the field blank.
TEST(SortTest, ANameSortsAsItsTextUpToANulByte) {
    std::vector<std::string> dump = sorted("sort_nul", R"([
        [1, "AB\u0000Z.ZIP", 1, "1995-01-02", "cut at the NUL", 0],
        [1, "AB\u0001", 2, "1995-01-03", "control byte", 0]])");
    ASSERT_EQ(dump.size(), 5u);
    EXPECT_NE(dump[3].find("control byte"), std::string::npos) << dump[3];
    EXPECT_NE(dump[4].find("cut at the NUL"), std::string::npos) << dump[4];
}

// What the pass did to the working copy before the sort goes into the sorted listing: a
// record written over (still the changed current record, or written by the append that
// follows), and records appended after the copy was made.
TEST(SortTest, ChangesToTheWorkingCopyBeforeTheSortAreSorted) {
    const struct {
        const char* name;
        bool change, append;
    } cases[] = {{"sort_changed_current", true, false}, {"sort_changed_appended", true, true},
                 {"sort_appended", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        terminal::headless::enable();
        Library lib = makeLibrary(c.name, library(R"([
            [1, "C.ZIP", 1, "1995-01-02", "c", 0],
            [1, "B.ZIP", 2, "1995-01-03", "b", 0],
            [1, "A.ZIP", 3, "1995-01-04", "a", 0]])"));
        TagTable tags;
        FileArea area;
        area.load(tags.at("DEFAULT"));
        if (c.change) {
            area.table.go(2);
            area.table.field("DESCRIPTIO").assign("b changed");
        }
        if (c.append) {
            area.table.appendStart();
            area.table.blank();
            area.table.field("ENTRYTYPE").assign(" 1");
            area.table.field("DOSNAME").assign("AA.ZIP");
            area.table.field("DESCRIPTIO").assign("aa appended");
            area.table.append();
        }
        ASSERT_TRUE(area.sortBy("DOSNAME"));
        std::vector<std::string> want{" 1|A.ZIP|3|19950104|a|0", " 1|B.ZIP|2|19950103|b|0", " 1|C.ZIP|1|19950102|c|0"};
        if (c.change) want[1] = " 1|B.ZIP|2|19950103|b changed|0";
        if (c.append) want.insert(want.begin() + 1, " 1|AA.ZIP|||aa appended|");
        std::vector<std::string> dump = lib.dump("\\BBS\\DIRFILES\\7\\KW000007.DBF", false);
        EXPECT_EQ(std::vector<std::string>(dump.begin() + 3, dump.end()), want);
    }
}

TEST(SortTest, HeaderOnlyNoHeaderAndEmptyListings) {
    std::vector<std::string> headers = sorted("sort_headers", R"([[0, "", 0, "", "one", 0], [0, "", 0, "", "two", 0]])");
    EXPECT_EQ(std::vector<std::string>(headers.begin() + 3, headers.end()),
              (std::vector<std::string>{" 0||0||one|0", " 0||0||two|0"}));

    std::vector<std::string> entries = sorted("sort_noheader", R"([[1, "B.ZIP", 1, "1995-01-02", "b", 0],
                                                                   [2, "", 0, "", "b line", 0],
                                                                   [1, "A.ZIP", 1, "1995-01-02", "a", 0]])");
    EXPECT_EQ(std::vector<std::string>(entries.begin() + 3, entries.end()),
              (std::vector<std::string>{" 1|A.ZIP|1|19950102|a|0", " 1|B.ZIP|1|19950102|b|0", " 2||0||b line|0"}));

    std::vector<std::string> empty = sorted("sort_empty", "[]");
    EXPECT_EQ(empty.size(), 3u);
    EXPECT_EQ(empty[0], "records 0");
}

TEST(SortTest, RecordsAboveTheFirstEntryStayExceptContinuationLines) {
    // Only a continuation line without its entry is dropped there: a header line below it,
    // and records of types the program does not know, stay at the top in their order.
    std::vector<std::string> mixed = sorted("sort_top", R"([
        [0, "", 0, "", "Header one", 0],
        [2, "", 0, "", "orphan line", 0],
        [0, "", 0, "", "Header two", 0],
        [3, "", 0, "", "a type of the BBS", 0],
        [1, "B.ZIP", 1, "1995-01-02", "b", 0],
        [1, "A.ZIP", 1, "1995-01-02", "a", 0]])");
    EXPECT_EQ(std::vector<std::string>(mixed.begin() + 3, mixed.end()),
              (std::vector<std::string>{" 0||0||Header one|0", " 0||0||Header two|0", " 3||0||a type of the BBS|0",
                                        " 1|A.ZIP|1|19950102|a|0", " 1|B.ZIP|1|19950102|b|0"}));

    // A listing that keeps its type digits left-aligned has no entries the program knows:
    // it keeps every record, and an entry moved in lands below them.
    std::vector<std::string> left = sorted("sort_left_aligned", R"([
        {"type": 0, "desc": "Header", "raw": {"ENTRYTYPE": "0 "}},
        {"type": 1, "name": "OLD.ZIP", "size": 1, "date": "1995-01-02", "desc": "old", "raw": {"ENTRYTYPE": "1 "}},
        {"type": 2, "desc": "old line", "raw": {"ENTRYTYPE": "2 "}},
        [1, "NEW.ZIP", 1, "1995-01-02", "moved in", 0]])");
    EXPECT_EQ(std::vector<std::string>(left.begin() + 3, left.end()),
              (std::vector<std::string>{" 0||0||Header|0", " 1|OLD.ZIP|1|19950102|old|0", " 2||0||old line|0",
                                        " 1|NEW.ZIP|1|19950102|moved in|0"}));
}

// The listing tables that the library description cannot give (sortfixtures.py).
std::string fixture(const std::string& arguments) {
    int status = 0;
    std::string out = run(std::string(VARREL_PYTHON) + " " + quote(std::string(VARREL_SOURCE_DIR) + "/tests/sorter/sortfixtures.py") +
                              " " + arguments,
                          &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

const char* const listingPath = "\\BBS\\DIRFILES\\7\\KW000007.DBF";

// A library with one area, whose listing table the test writes with sortfixtures.py.
struct FixtureArea {
    explicit FixtureArea(const std::string& name) : lib(makeLibrary(name, library("[]"))) { terminal::headless::enable(); }
    std::string listing() const { return quote(lib.host(listingPath)); }
    Library lib;
    TagTable tags;
    FileArea area;
};

// From record 10,000 on, a RECNUM of four digits held "****": the sort copied the wrong
// records, losing entries and writing others twice. 25,000 records, spread over many read
// windows of the engine, with deleted entries that the purge packs away.
TEST(SortTest, ListingsOfTensOfThousandsOfRecordsLoseNothing) {
    FixtureArea a("sort_big");
    fixture("big " + a.listing() + " 18750");
    a.area.load(a.tags.at("DEFAULT"));
    a.area.sortBy("DOSNAME");
    EXPECT_EQ(a.lib.files("\\BBS\\DIRFILES\\7"), std::vector<std::string>{"KW000007.DBF"});
    EXPECT_EQ(a.lib.dump(listingPath), lines(fixture("bigsorted 18750")));
}

// A listing with a memo field keeps its memo texts with their records, its dialect (dBASE
// III with a DBT; Visual FoxPro with M(4) in an FPT) and its memo file's name; the sort's
// own tables have memo files of their own and leave none behind.
TEST(SortTest, MemoListingsKeepTheirTextsDialectAndMemoFile) {
    const struct {
        const char* kind;
        const char* version;
        const char* memoFile;
        const char* noteField;
    } cases[] = {{"db3", "version 83", "KW000007.DBT", "NOTE:M:10"}, {"vfp", "version 30", "KW000007.FPT", "NOTE:M:4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        FixtureArea a(std::string("sort_memo_") + c.kind);
        fixture("memo " + a.listing() + " " + c.kind);
        // The load copies the listing table only; the working copy's memo file is put
        // beside it here.
        ASSERT_EQ(file4tableCopy(("C:" + std::string(listingPath)).c_str(), "C:\\BBS\\DIRFILES\\7\\KW000007.$$$"), 0);
        a.area.load(a.tags.at("DEFAULT"));
        a.area.sortBy("DOSNAME");
        EXPECT_EQ(a.lib.files("\\BBS\\DIRFILES\\7"), (std::vector<std::string>{"KW000007.DBF", c.memoFile}));
        std::vector<std::string> read = lines(fixture("memoread " + a.listing()));
        ASSERT_EQ(read.size(), 7u);
        EXPECT_EQ(read[0], c.version);
        EXPECT_NE(read[1].find(c.noteField), std::string::npos) << read[1];
        EXPECT_EQ(std::vector<std::string>(read.begin() + 2, read.end()),
                  (std::vector<std::string>{"0||header memo", "1|A.ZIP|ay", "1|B.ZIP|bee " + std::string(300, 'b'),
                                            "2||continuation memo", "1|C.ZIP|"}));
    }
}

// Fields the engine would not define itself (a date ten wide here) stay as they are: the
// sorted listing has the working copy's header and field list, and the record bytes fit it.
TEST(SortTest, UnusualLayoutsAreKeptExactly) {
    FixtureArea a("sort_odd");
    fixture("odd " + a.listing());
    const std::string before = a.lib.dump(listingPath, false, true)[1];
    a.area.load(a.tags.at("DEFAULT"));
    a.area.sortBy("DOSNAME");
    std::vector<std::string> after = a.lib.dump(listingPath, false, true);
    ASSERT_EQ(after.size(), 6u);
    EXPECT_EQ(after[1], before);
    EXPECT_NE(before.find("STAMP:D:10:0,PAD:C:2:0"), std::string::npos) << before;
    EXPECT_EQ(after[4].substr(0, 16), "  1|A.ZIP       ");
    EXPECT_EQ(after[4].substr(after[4].size() - 16), "|F|2026123100|yy");
    EXPECT_EQ(after[5].substr(after[5].size() - 16), "|T|1995010299|xx");
}

// A listing of a dialect the engine does not write (a dBASE IV SQL table): the sort raises a
// clear error before anything is written, and the listing stays as it was.
TEST(SortTest, ALayoutTheEngineCannotWriteLeavesTheListingAsItWas) {
    FixtureArea a("sort_sql");
    fixture("odd " + a.listing());
    fixture("version " + a.listing() + " 43");
    std::vector<std::string> before = a.lib.dump(listingPath, false, true);
    a.area.load(a.tags.at("DEFAULT"));
    try {
        a.area.sortBy("DOSNAME");
        ADD_FAILURE() << "no error";
    } catch (const BaseError& e) {
        EXPECT_NE(std::string(e.message).find("KW000007.DBF cannot be created: the table layout of "), std::string::npos)
            << e.message;
        EXPECT_NE(std::string(e.message).find("is not supported."), std::string::npos) << e.message;
    }
    EXPECT_EQ(a.lib.dump(listingPath, false, true), before);
    EXPECT_FALSE(a.lib.exists("\\BBS\\DIRFILES\\7\\KW000007.NEW"));
    a.area.discard();
}

// The sorted listing is made under a name of the program's own: a create that fails is
// reported, by the engine and in the error, under the listing's name that the sysop knows.
TEST(SortTest, ACreateThatFailsNamesTheListingNotItsTemporaryName) {
    FixtureArea a("sort_create_fails");
    std::vector<std::string> before = a.lib.dump(listingPath, false, true);
    std::filesystem::create_directory(a.lib.host("\\BBS\\DIRFILES\\7\\KW000007.NEW"));
    error4keyHook = [] { return -1; };
    struct Unhook {
        ~Unhook() { error4keyHook = nullptr; }
    } unhook;
    terminal::headless::enable();
    a.area.load(a.tags.at("DEFAULT"));
    CapturedOutput output;
    try {
        a.area.sortBy("DOSNAME");
        ADD_FAILURE() << "no error";
    } catch (const BaseError& e) {
        EXPECT_EQ(std::string(e.message), "C:\\BBS\\DIRFILES\\7\\KW000007.DBF cannot be created.");
    }
    const std::string shown = output.str();
    EXPECT_NE(shown.find("C:\\BBS\\DIRFILES\\7\\KW000007.DBF"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("KW000007.NEW"), std::string::npos) << shown;
    error4set(getDatabaseEnvironment(), 0);
    a.area.discard();
    EXPECT_EQ(a.lib.dump(listingPath, false, true), before);
}

// Each file operation of the sort failing in turn (an I/O error): the sort either raises, and
// the listing and its memo file are still the old ones, or it has put the complete sorted
// listing in place, with its new memo file exactly when it has the new records; never a
// listing that lost or doubled an entry. A plain listing, and a dBASE III listing with its
// memo file.
TEST(SortTest, AFailingFileOperationNeverLeavesAPartialListingNorSeparatesItsMemoFile) {
    struct Case {
        const char* name;
        const char* listing;       // the library's listing; "[]" for one written by sortfixtures.py
        const char* memoKind;      // sortfixtures.py's memo listing of that kind, or nullptr
        std::vector<std::string> sortedListing;
    };
    const Case cases[] = {
        {"sort_faults", R"([
            [0, "", 0, "", "Header", 0],
            [1, "C.ZIP", 1, "1995-01-02", "c", 0],
            [2, "", 0, "", "c line", 0],
            [1, "A.ZIP", 2, "1995-01-03", "a", 0],
            [1, "B.ZIP", 3, "1995-01-04", "b", 0, "*"],
            [1, "D.ZIP", 4, "1995-01-05", "d", 0]])",
         nullptr,
         {" 0||0||Header|0", " 1|A.ZIP|2|19950103|a|0", " 1|C.ZIP|1|19950102|c|0", " 2||0||c line|0",
          " 1|D.ZIP|4|19950105|d|0"}},
        {"sort_memo_faults", "[]", "db3",
         {"version 83", "", "0||header memo", "1|A.ZIP|ay", "1|B.ZIP|bee " + std::string(300, 'b'),
          "2||continuation memo", "1|C.ZIP|"}},
    };
    auto contents = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The engine's reports go to the captured output and take no key.
    error4keyHook = [] { return -1; };
    struct Unhook {
        ~Unhook() { error4keyHook = nullptr; }
    } unhook;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terminal::headless::enable();
        Library lib = makeLibrary(c.name, library(c.listing));
        if (c.memoKind) fixture("memo " + quote(lib.host(listingPath)) + " " + c.memoKind);
        // The files put back before every run, as they were.
        std::vector<std::pair<std::string, std::string>> originals = {{lib.host(listingPath), ""}};
        if (c.memoKind) originals.push_back({lib.host("\\BBS\\DIRFILES\\7\\KW000007.DBT"), ""});
        for (auto& file : originals) file.second = contents(file.first);
        auto readBack = [&] {
            if (!c.memoKind) return lib.dump(listingPath);
            std::vector<std::string> read = lines(fixture("memoread " + quote(lib.host(listingPath))));
            if (read.size() > 1) read[1].clear();   // the field list
            return read;
        };
        int failures = 0;
        for (long n = 1;; ++n) {
            SCOPED_TRACE("operation " + std::to_string(n));
            for (const std::string& name : lib.files("\\BBS\\DIRFILES\\7"))
                std::remove(lib.host("\\BBS\\DIRFILES\\7\\" + name).c_str());
            for (const auto& file : originals) std::ofstream(file.first, std::ios::binary) << file.second;
            error4set(getDatabaseEnvironment(), 0);
            // The load copies the listing table only; the working copy's memo file is put beside it.
            if (c.memoKind) {
                ASSERT_EQ(file4tableCopy(("C:" + std::string(listingPath)).c_str(), "C:\\BBS\\DIRFILES\\7\\KW000007.$$$"),
                          0);
            }
            TagTable tags;
            FileArea area;
            CapturedOutput output;
            area.load(tags.at("DEFAULT"));
            const long before = sysio::operationCount();
            sysio::armFault(n);
            bool raised = false;
            try {
                // Given up in its retry box (no key to read), the sort leaves the listing as it was.
                raised = !area.sortBy("DOSNAME");
            } catch (const BaseError&) {
                raised = true;
            }
            sysio::disarmFault();
            const bool reached = sysio::operationCount() - before >= n;
            area.table.closeQuietly();
            error4set(getDatabaseEnvironment(), 0);
            if (!reached) {
                // Past the last operation: the sort ran without a fault.
                EXPECT_FALSE(raised);
                EXPECT_EQ(readBack(), c.sortedListing);
                break;
            }
            if (raised) ++failures;
            if (contents(originals[0].first) != originals[0].second) {
                EXPECT_EQ(readBack(), c.sortedListing);
            } else {
                EXPECT_TRUE(raised) << "the sort succeeded without writing the listing";
                for (const auto& file : originals) EXPECT_EQ(contents(file.first), file.second) << file.first;
            }
            // Nothing of the sort's own stays beside a plain listing but the working copy.
            if (!c.memoKind) {
                for (const std::string& name : lib.files("\\BBS\\DIRFILES\\7"))
                    EXPECT_TRUE(name == "KW000007.DBF" || name == "KW000007.$$$" || name == "KW000007.SRT") << name;
            }
        }
        EXPECT_GT(failures, 10);
    }
}

}  // namespace
