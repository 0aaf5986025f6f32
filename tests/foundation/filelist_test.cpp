/*
 * Checks the list of files that FileList builds from a directory text and an attribute mask, and
 * the deletion of files by pattern, on a temporary drive D. The files are put on the drive before
 * a list over them is built. A list has one current entry, which first, next and find set and
 * removeCurrent takes out. Those three return true when there is no such entry, so a false result
 * is the success, and currentEntry may be used only after it.
 */
#include "foundation/filelist.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/filehelp.h"
#include "host/paths/dospath.h"
#include "tests/paths/tempdrive.h"

namespace {

// Walks the list from the start, so whatever entry was current before the call is lost; a test
// that needs one has to call find again afterwards.
std::vector<std::string> namesOf(FileList& list) {
    std::vector<std::string> names;
    for (bool end = list.first(); !end; end = list.next()) names.push_back(list.currentEntry()->name.data());
    return names;
}

// Takes the full year and a month from 1 to 12, in local time; tm_isdst of -1 leaves it to mktime
// to decide on daylight saving. A failed ASSERT_EQ leaves only this helper, and the calling test
// runs on.
void setModified(const std::string& hostPath, int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900; t.tm_mon = month - 1; t.tm_mday = day;
    t.tm_hour = hour; t.tm_min = minute; t.tm_sec = second; t.tm_isdst = -1;
    std::time_t moment = std::mktime(&t);
    struct timespec times[2] = {{moment, 0}, {moment, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0);
}

// GoogleTest makes a new fixture object for each test, so every test starts with its own drive and
// sees no files of another.
class Listing : public ::testing::Test {
protected:
    TempDrive d{'D'};
};

TEST_F(Listing, EntriesCarryNameSizeTimeAndDate) {
    d.makeDir("Area");
    d.write("Area/FILE.ZIP", "1234567");
    setModified(d.host("Area/FILE.ZIP"), 1999, 1, 1, 9, 5, 30);
    FileList list("D:\\AREA\\");
    ASSERT_EQ(list.entries(), 1u);
    ASSERT_FALSE(list.find("file.zip"));
    const FileInfo* info = list.currentEntry();
    EXPECT_EQ(info->path, "");
    EXPECT_EQ(info->name, "FILE.ZIP");
    EXPECT_EQ(info->size, 7);
    EXPECT_EQ(info->timeText, "09:05");
    // The texts drop the seconds and shorten the year: 09:05:30 gives 09:05. Here month and day
    // are both 1; the 15 March 2001 below, shown as 03/15/01, is what proves that the month comes
    // first.
    EXPECT_EQ(info->dateText, "01/01/99");

    // This constructor takes the texts ready-made and the size is signed, so -3 must come back
    // unchanged. setTimeDate then replaces both texts.
    FileInfo texts("", "X.ARJ", -3, "12:00", "12/31/98");
    EXPECT_EQ(texts.size, -3);
    EXPECT_EQ(texts.timeText, "12:00");
    texts.setTimeDate(RWTime(RWDate(15, 3, 2001), 13, 26, 58), RWDate(15, 3, 2001));
    EXPECT_EQ(texts.timeText, "13:26");
    EXPECT_EQ(texts.dateText, "03/15/01");
}

TEST_F(Listing, FindMatchesDotlessNamesWithOrWithoutTheFinalDot) {
    d.write("README", "r");
    d.write("File.Zip", "z");
    d.write("Notes.", "n");
    FileList list("D:\\");
    // Case never matters. One final dot on a sought name that has no other dot may be dropped, so
    // README. finds README, but FILE.ZIP. and README.. find nothing. It does not work the other
    // way round: NOTES does not find the entry Notes. with its dot.
    struct Case { const char* sought; const char* found; } cases[] = {
        {"README", "README"}, {"readme", "README"}, {"README.", "README"}, {"Readme.", "README"},
        {"FILE.ZIP", "File.Zip"}, {"file.zip", "File.Zip"}, {"notes.", "Notes."},
        {"FILE.ZIP.", nullptr}, {"FILE", nullptr}, {"README..", nullptr}, {"READ", nullptr},
        {"NOTES", nullptr}, {"", nullptr},
    };
    for (const Case& c : cases) {
        bool missing = list.find(c.sought);
        if (c.found == nullptr) {
            EXPECT_TRUE(missing) << c.sought;
            // A failed find must also clear the current entry: the case before FILE.ZIP. has just
            // left Notes. current.
            EXPECT_EQ(list.currentEntry(), nullptr) << c.sought;
        } else {
            ASSERT_FALSE(missing) << c.sought;
            EXPECT_EQ(list.currentEntry()->name, c.found) << c.sought;
        }
    }
}

// Names that differ only in case are separate entries, so the host's file system must tell case
// apart here. Among equals find takes the one listed first, and capitals are listed before small
// letters; removing it uncovers the next, as a.txt after A.TXT.
TEST_F(Listing, FindTakesTheFirstEntryOfAName) {
    d.write("a.txt", "1");
    d.write("A.TXT", "22");
    d.write("b", "3");
    d.write("B.", "44");
    FileList list("D:\\");
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"A.TXT", "B.", "a.txt", "b"}));
    ASSERT_FALSE(list.find("a.TXT"));
    EXPECT_EQ(list.currentEntry()->name, "A.TXT");
    list.removeCurrent();
    ASSERT_FALSE(list.find("a.TXT"));
    EXPECT_EQ(list.currentEntry()->name, "a.txt");
    ASSERT_FALSE(list.find("b."));  // "B." stands before the dotless "b"
    EXPECT_EQ(list.currentEntry()->name, "B.");
    list.removeCurrent();
    ASSERT_FALSE(list.find("b."));
    EXPECT_EQ(list.currentEntry()->name, "b");
    ASSERT_FALSE(list.find("B"));
    EXPECT_EQ(list.currentEntry()->name, "b");
}

TEST_F(Listing, WalkAndRemove) {
    d.write("1.TXT", "");
    d.write("2.TXT", "");
    d.write("3.TXT", "");
    FileList list("D:\\");
    list.removeCurrent();  // no current entry: nothing happens
    EXPECT_EQ(list.entries(), 3u);
    EXPECT_TRUE(list.find("4.TXT"));
    // The failed find just above has left no current entry, so next starts the walk at 1.TXT.
    EXPECT_FALSE(list.next());  // without a current entry: the first
    EXPECT_EQ(list.currentEntry()->name, "1.TXT");
    ASSERT_FALSE(list.find("2.txt"));
    list.removeCurrent();
    EXPECT_EQ(list.currentEntry(), nullptr);
    EXPECT_TRUE(list.find("2.TXT"));
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"1.TXT", "3.TXT"}));
    ASSERT_FALSE(list.find("3.txt"));
    EXPECT_TRUE(list.next());  // past the last
    EXPECT_EQ(list.currentEntry(), nullptr);
    // Removing during a walk, as auto-cleaning does with what no row claimed.
    ASSERT_FALSE(list.first());
    // Removal leaves no current entry, yet next must not end the walk or skip a file: with 1.TXT
    // gone it delivers 3.TXT, by then the first one left.
    list.removeCurrent();
    ASSERT_FALSE(list.next());
    EXPECT_EQ(list.currentEntry()->name, "3.TXT");
    list.removeCurrent();
    EXPECT_TRUE(list.first());
    EXPECT_TRUE(list.next());
    EXPECT_TRUE(list.find("3.TXT"));
}

TEST_F(Listing, AnEntryRenamedByItsUserIsForgottenWhenRemoved) {
    d.write("OLD.ZIP", "");
    d.write("KEEP.ZIP", "");
    FileList list("D:\\");
    ASSERT_FALSE(list.find("old.zip"));
    // The name is changed in the entry only, not on the drive. The list must still drop the entry
    // completely, under the name it was listed by as well as the new one, and leave KEEP.ZIP
    // findable.
    list.currentEntry()->name = "NEW.ZIP";
    list.removeCurrent();
    EXPECT_TRUE(list.find("OLD.ZIP"));
    EXPECT_TRUE(list.find("NEW.ZIP"));
    EXPECT_FALSE(list.find("KEEP.ZIP"));
    EXPECT_EQ(namesOf(list), std::vector<std::string>{"KEEP.ZIP"});
}

TEST_F(Listing, DirectoryTextIsUsedAsGiven) {
    d.makeDir("Files");
    d.write("Files/inside.txt", "");
    d.write("FILES.BBS", "");
    d.write("FilesToo.Txt", "");
    d.write("other.txt", "");
    // No backslash is added between the text and the pattern, so this lists names in the root that
    // begin with FILES. The directory Files fits the pattern too, but directories are not listed.
    FileList glued("D:\\FILES");  // pattern D:\FILES*.*
    EXPECT_EQ(namesOf(glued), (std::vector<std::string>{"FILES.BBS", "FilesToo.Txt"}));
    ASSERT_EQ(hostpaths::setCurrentDirectory("D:\\FILES"), true);
    FileList drive("D:");
    EXPECT_EQ(namesOf(drive), (std::vector<std::string>{"inside.txt"}));
    // The empty text has neither drive nor directory, so D must be the current drive by now; the
    // text D: above needed only that drive's current directory.
    ASSERT_TRUE(hostpaths::setCurrentDrive('D'));
    FileList current("");
    EXPECT_EQ(namesOf(current), (std::vector<std::string>{"inside.txt"}));
    FileList missing("D:\\NOWHERE\\");
    EXPECT_TRUE(missing.first());
    FileList unmapped("Q:\\");
    EXPECT_TRUE(unmapped.first());
}

// The default mask leaves out names with a leading dot but keeps read-only files. everyFile adds
// the hidden ones; the directory Sub stays out of both lists.
TEST_F(Listing, AttributeMaskCanTakeHiddenFiles) {
    d.write("Seen.Zip", "");
    d.write(".Hidden.Zip", "");
    d.write("Ro.Zip", "");
    d.setMode("Ro.Zip", 0444);
    d.makeDir("Sub");
    FileList ordinary("D:\\");
    EXPECT_EQ(namesOf(ordinary), (std::vector<std::string>{"Ro.Zip", "Seen.Zip"}));
    EXPECT_TRUE(ordinary.find(".hidden.zip"));
    FileList every("D:\\", FileList::everyFile);
    EXPECT_EQ(namesOf(every), (std::vector<std::string>{".Hidden.Zip", "Ro.Zip", "Seen.Zip"}));
    EXPECT_FALSE(every.find(".hidden.zip"));
}

TEST_F(Listing, TenThousandFilesListedFoundAndRemoved) {
    const int total = 10000;
    d.makeDir("Big");
    std::vector<std::string> names;
    for (int i = 0; i < total; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "F%05d.ZIP", i);
        names.push_back(name);
        int fd = ::open(d.host("Big/" + names.back()).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Processor time of this process, not the wall clock: a bound on the work done that other
    // processes loading the machine cannot break.
    std::clock_t start = std::clock();
    FileList list("D:\\BIG\\");
    std::clock_t listed = std::clock();
    ASSERT_EQ(list.entries(), static_cast<std::size_t>(total));
    // Sought in another order and case than listed, as a table names them.
    for (int i = total - 1; i >= 0; --i) {
        std::string sought = names[i];
        sought[0] = 'f';
        ASSERT_FALSE(list.find(sought.c_str())) << sought;
        list.removeCurrent();
    }
    std::clock_t done = std::clock();
    EXPECT_EQ(list.entries(), 0u);
    EXPECT_TRUE(list.first());
    double listMs = 1000.0 * static_cast<double>(listed - start) / CLOCKS_PER_SEC;
    double findMs = 1000.0 * static_cast<double>(done - listed) / CLOCKS_PER_SEC;
    std::printf("10000 files: listed in %.1f ms, found and removed in %.1f ms\n", listMs, findMs);
    RecordProperty("list_ms", static_cast<int>(listMs));
    RecordProperty("find_remove_ms", static_cast<int>(findMs));
    // The bound of one second covers listing, finding and removing together.
    EXPECT_LT(listMs + findMs, 1000.0);
}

TEST_F(Listing, DeleteMatchingFiles) {
    d.makeDir("Work");
    d.write("Work/A.SRT", "");
    d.write("Work/b.srt", "");
    d.write("Work/Keep.Dbf", "");
    d.write("Work/Ro.Srt", "");
    d.setMode("Work/Ro.Srt", 0444);
    d.write("Work/.Hidden.Srt", "");
    d.makeDir("Work/Dir.Srt");
    deleteMatchingFiles("D:\\WORK", "*.SRT");
    EXPECT_FALSE(d.exists("Work/A.SRT"));
    EXPECT_FALSE(d.exists("Work/b.srt"));
    EXPECT_TRUE(d.exists("Work/Keep.Dbf"));
    EXPECT_TRUE(d.exists("Work/Ro.Srt"));  // the failed removal is passed over
    EXPECT_TRUE(d.exists("Work/.Hidden.Srt"));
    EXPECT_TRUE(d.exists("Work/Dir.Srt"));

    d.write("Work/C.SRT", "");
    ASSERT_TRUE(hostpaths::setCurrentDrive('D'));
    // The path names no drive and so applies to the current one, which is why D is made current
    // first.
    ASSERT_TRUE(hostpaths::setCurrentDirectory("\\WORK"));
    deleteMatchingFiles("", "c.srt");  // the current directory
    EXPECT_FALSE(d.exists("Work/C.SRT"));
    deleteMatchingFiles("D:\\NOWHERE\\", "*.*");  // nothing to do, nothing reported
    deleteMatchingFiles("D:\\WORK\\", "*.DBF");
    EXPECT_FALSE(d.exists("Work/Keep.Dbf"));
}

}  // namespace
