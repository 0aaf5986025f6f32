// DOS paths to host paths and back: drive letters, letter case, a final dot, "..", and the
// current drive and directories.
#include "host/paths/dospath.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

#include "tests/paths/drivepaths.h"

namespace {

// The tests resolve DOS spellings against a small tree under the fixture's temporary root, which
// is mapped to D:, and compare the results with host paths written out in full. The fixture's
// resolved() turns a failed lookup into the text "<false>", so failures can stand in the same
// tables as paths. Drives are mapped through VARREL_DRIVE_ variables, and a mapping changed in the
// middle of a test counts from the next call. The current drive and directories are state shared
// between calls, and reset() takes them anew from the process's working directory.
TEST_F(DrivePaths, DriveMapping) {
    EXPECT_EQ(resolved("D:\\"), root);
    EXPECT_EQ(resolved("d:\\"), root);
    EXPECT_EQ(resolved("C:\\"), "/");
    EXPECT_EQ(resolved("C:\\tmp"), "/tmp");
    // Cleared first, so that an ENOENT left by an earlier call cannot pass for the one the
    // unmapped drive must set.
    errno = 0;
    EXPECT_EQ(resolved("E:\\X.DBF"), "<false>");
    EXPECT_EQ(errno, ENOENT);
    // Mapping C: replaces the host root.
    ::setenv("VARREL_DRIVE_C", (root + "/").c_str(), 1);
    // The variable was set with a final slash, which must not show up twice in the joined path nor
    // in the root that driveRoot() gives back.
    EXPECT_EQ(resolved("C:\\NEW.TXT"), root + "/NEW.TXT");
    std::string rootOf;
    EXPECT_TRUE(hostpaths::driveRoot('c', rootOf));
    EXPECT_EQ(rootOf, root);
    EXPECT_FALSE(hostpaths::driveRoot('E', rootOf));
}

TEST_F(DrivePaths, CaseInsensitiveWithSeveralSpellings) {
    // The host file system must tell letter case apart, or the second mkdir fails. In byte order
    // FILES comes before Files and files, because 'I' is 0x49 and 'i' is 0x69; so fILES, which
    // matches none exactly, gives FILES.
    makeDir("Files");
    makeDir("FILES");
    makeDir("files");
    makeFile("Files/ReadMe.Txt");
    makeFile("FILES/README.TXT");
    makeDir("Only");
    makeFile("Only/Mixed.Dbf");
    struct Case { const char* dos; std::string host; } cases[] = {
        {"D:\\files", root + "/files"},               // exact spelling first
        {"D:\\FILES\\README.TXT", root + "/FILES/README.TXT"},
        {"D:\\Files\\readme.txt", root + "/Files/ReadMe.Txt"},
        {"D:\\fILES", root + "/FILES"},               // no exact: first in byte order
        {"D:\\ONLY\\MIXED.DBF", root + "/Only/Mixed.Dbf"},
        {"D:\\only\\New File.dbf", root + "/Only/New File.dbf"},  // missing last: as given
        {"D:/Only/mixed.dbf", root + "/Only/Mixed.Dbf"},          // '/' separates as well
        {"D:\\Only\\\\Mixed.Dbf\\", root + "/Only/Mixed.Dbf"},
        {"D:\\MISSING\\X.TXT", "<false>"},            // missing middle directory
        {"D:\\Only\\Mixed.Dbf\\X", "<false>"},        // a file is no directory
        {"", "<false>"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolved(c.dos), c.host) << c.dos;
}

TEST_F(DrivePaths, AFinalDotNamesTheFileWithoutExtension) {
    makeDir("Area");
    makeFile("Area/Notes");
    // Here to be missed: if A.B. lost its final dot it would find this file, but a name with
    // another dot keeps it and comes back as a new name.
    makeFile("Area/a.b");
    struct Case { const char* dos; std::string host; } cases[] = {
        {"D:\\AREA\\NOTES.", root + "/Area/Notes"},      // as on DOS: the file NOTES
        {"D:\\AREA\\notes.", root + "/Area/Notes"},
        {"D:\\AREA\\NEW.", root + "/Area/NEW"},          // a new file takes the name without it
        {"D:\\AREA\\A.B.", root + "/Area/A.B."},         // only a name without another dot
        {"D:\\AREA\\...", root + "/Area/..."},
        {"D:\\AREA\\NOTES.\\", root + "/Area/Notes"},
        {"D:\\AREA.\\NOTES", "<false>"},                 // the last component only
    };
    for (const Case& c : cases) EXPECT_EQ(resolved(c.dos), c.host) << c.dos;
    // A change of letter case keeps the name without its dot.
    EXPECT_EQ(hostpaths::respelled(root + "/Area/Notes", "D:\\AREA\\NOTES."), root + "/Area/NOTES");
}

TEST_F(DrivePaths, DotDotStopsAtTheDriveRoot) {
    makeDir("A");
    makeDir("A/B");
    // A ".." at the root stays there: in \A\B\..\..\..\..\NEW two of them lead back to the root
    // and two more change nothing. Each directory on the way must still exist, so NOPE\.. fails
    // although the ".." would cancel it.
    struct Case { const char* dos; std::string host; } cases[] = {
        {"D:\\..", root},
        {"D:\\..\\..\\etc\\passwd", "<false>"},
        {"D:\\..\\..\\A", root + "/A"},
        {"D:\\A\\B\\..\\..\\..\\..\\NEW", root + "/NEW"},
        {"D:\\A\\.\\B\\..", root + "/A"},
        {"D:/../a/../../A/b", root + "/A/B"},
        {"D:\\NOPE\\..\\A", "<false>"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolved(c.dos), c.host) << c.dos;
}

TEST_F(DrivePaths, PerDriveCurrentDirectories) {
    makeDir("Bbs");
    makeDir("Bbs/Ctl");
    char pattern[] = "/tmp/varrel-paths-f-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // The second drive lies outside the fixture's root, so the test has to remove it itself at the
    // end.
    std::string other = pattern;
    ASSERT_EQ(::mkdir((other + "/Work").c_str(), 0777), 0);
    ::setenv("VARREL_DRIVE_F", other.c_str(), 1);

    // Saved rather than assumed, because reset() derives it from the directory the tests were
    // started in.
    char startDrive = hostpaths::currentDrive();
    EXPECT_TRUE(hostpaths::setCurrentDirectory("D:\\BBS\\CTL"));
    EXPECT_EQ(hostpaths::currentDirectory('D'), "Bbs\\Ctl");  // spelled as on disk
    EXPECT_EQ(hostpaths::currentDrive(), startDrive);         // the drive stays
    // Without a separator after the colon the path counts from D:'s own current directory, so ..\X
    // goes from Bbs/Ctl up to Bbs/X.
    EXPECT_EQ(resolved("D:_GSET.DBF"), root + "/Bbs/Ctl/_GSET.DBF");
    EXPECT_EQ(resolved("D:..\\X"), root + "/Bbs/X");

    // F: is not the current drive yet; the path counts from F:'s own directory, still its root.
    EXPECT_TRUE(hostpaths::setCurrentDirectory("F:work"));
    EXPECT_TRUE(hostpaths::setCurrentDrive('f'));
    EXPECT_EQ(hostpaths::currentDrive(), 'F');
    EXPECT_EQ(resolved("A.TXT"), other + "/Work/A.TXT");
    EXPECT_EQ(resolved("\\A.TXT"), other + "/A.TXT");
    EXPECT_EQ(resolved("D:A.TXT"), root + "/Bbs/Ctl/A.TXT");  // D: kept its own
    // With no drive letter this moves the current drive F: from Work up to its root, which is
    // reported as an empty string.
    EXPECT_TRUE(hostpaths::setCurrentDirectory(".."));
    EXPECT_EQ(hostpaths::currentDirectory(), "");

    // Refused changes must leave the drive and each directory as they were, which the checks after
    // these two calls confirm.
    EXPECT_FALSE(hostpaths::setCurrentDirectory("D:\\BBS\\NONE"));
    EXPECT_FALSE(hostpaths::setCurrentDrive('E'));
    EXPECT_EQ(hostpaths::currentDrive(), 'F');
    EXPECT_EQ(hostpaths::currentDirectory('D'), "Bbs\\Ctl");
    EXPECT_EQ(hostpaths::currentDirectory('E'), "");

    std::filesystem::remove_all(other);
}

TEST_F(DrivePaths, StartFromTheProcessWorkingDirectory) {
    makeDir("Bbs");
    makeDir("Bbs/Files");
    ASSERT_EQ(::chdir((root + "/Bbs/Files").c_str()), 0);
    // The working directory is only taken up here, so the chdir has to come first. It lies under
    // C: (the host root) as well as D:, and D: is chosen.
    hostpaths::reset();
    EXPECT_EQ(hostpaths::currentDrive(), 'D');
    EXPECT_EQ(hostpaths::currentDirectory(), "Bbs\\Files");
    EXPECT_EQ(hostpaths::currentDirectory('C'), "");
    EXPECT_EQ(resolved("x.txt"), root + "/Bbs/Files/x.txt");

    // Under no mapped drive: drive C:, at its root.
    ::setenv("VARREL_DRIVE_C", (root + "/Bbs").c_str(), 1);
    ::setenv("VARREL_DRIVE_D", (root + "/Elsewhere").c_str(), 1);
    ASSERT_EQ(::chdir("/"), 0);
    hostpaths::reset();
    EXPECT_EQ(hostpaths::currentDrive(), 'C');
    EXPECT_EQ(hostpaths::currentDirectory(), "");
}

TEST_F(DrivePaths, HostPathToDosForm) {
    makeDir("Bbs");
    makeFile("Bbs/vrel_os2");
    std::string dos;
    EXPECT_TRUE(hostpaths::toDosPath(root + "/Bbs/vrel_os2", dos));
    EXPECT_EQ(dos, "D:\\Bbs\\vrel_os2");
    EXPECT_TRUE(hostpaths::toDosPath(root, dos));
    EXPECT_EQ(dos, "D:\\");
    // The "." and ".." parts are worked out before the drive is matched, so they do not reach the
    // DOS form.
    EXPECT_TRUE(hostpaths::toDosPath(root + "/Bbs/../Bbs/./vrel_os2", dos));
    EXPECT_EQ(dos, "D:\\Bbs\\vrel_os2");
    ::setenv("VARREL_DRIVE_E", (root + "/Bbs").c_str(), 1);  // the longest root wins
    EXPECT_TRUE(hostpaths::toDosPath(root + "/Bbs/vrel_os2", dos));
    EXPECT_EQ(dos, "E:\\vrel_os2");
    EXPECT_TRUE(hostpaths::toDosPath("/usr/bin", dos));     // C: is the host root
    EXPECT_EQ(dos, "C:\\usr\\bin");
    ::setenv("VARREL_DRIVE_C", root.c_str(), 1);
    // A marker value, to show that a failed conversion leaves the caller's string alone.
    dos = "unchanged";
    EXPECT_FALSE(hostpaths::toDosPath("/usr/bin", dos));
    EXPECT_EQ(dos, "unchanged");
    // Relative host paths count from the working directory.
    ASSERT_EQ(::chdir(root.c_str()), 0);
    EXPECT_TRUE(hostpaths::toDosPath("Bbs/vrel_os2", dos));
    EXPECT_EQ(dos, "E:\\vrel_os2");
}

}  // namespace
