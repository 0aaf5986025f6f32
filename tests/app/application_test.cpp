// The application object's drive and directory handling: the change to the program's
// directory from the program path, and the saved drive and directory made current again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/mainapp.h"
#include "host/paths/dospath.h"

namespace fs = std::filesystem;

namespace {

#if VARREL_DOS
const char* const program = "dos";
#else
const char* const program = "os2";
#endif

class ProgramDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::string(VARREL_BINARY_DIR) + "/tests/app/work/app-" + program + "-" + info->name();
        fs::remove_all(root);
        for (const char* dir : {"/c/UTIL/BBS", "/c/WORK", "/d/UTIL/BBS", "/d/WORK"})
            fs::create_directories(root + dir);
        ::setenv("VARREL_DRIVE_C", (root + "/c").c_str(), 1);
        ::setenv("VARREL_DRIVE_D", (root + "/d").c_str(), 1);
        // Start on C:\WORK with D:\WORK current on drive D.
        fs::current_path(root + "/c/WORK");
        hostpaths::reset();
        hostpaths::setCurrentDirectory("D:\\WORK");
    }
    void TearDown() override {
        fs::current_path(VARREL_BINARY_DIR);
        fs::remove_all(root);
        ::unsetenv("VARREL_DRIVE_C");
        ::unsetenv("VARREL_DRIVE_D");
        hostpaths::reset();
    }

    static std::string where() {
        return std::string(1, hostpaths::currentDrive()) + ":\\" + hostpaths::currentDirectory();
    }

    std::string root;
};

TEST_F(ProgramDirectoryTest, ChangeToProgramDirectory) {
    struct Case {
        const char* programPath;
        const char* current;  // drive and directory afterwards
        const char* otherDrive;  // the current directory of drive D afterwards
    } cases[] = {
        {"D:\\UTIL\\BBS\\PROG.EXE", "D:\\UTIL\\BBS", "UTIL\\BBS"},
        {"d:\\UTIL\\BBS\\PROG.EXE", "D:\\UTIL\\BBS", "UTIL\\BBS"},  // letter in lower case
        {"\\UTIL\\BBS\\PROG.EXE", "C:\\UTIL\\BBS", "WORK"},         // no drive: directory only
        {"PROG.EXE", "C:\\WORK", "WORK"},                           // no "\": nothing changes
        {"D:\\PROG.EXE", "D:\\WORK", "WORK"},                       // root: the drive's directory stays
    };
    for (const Case& c : cases) {
        hostpaths::reset();
        hostpaths::setCurrentDirectory("D:\\WORK");
        ASSERT_EQ(where(), "C:\\WORK");
        application.changeToProgramDirectory(c.programPath);
        EXPECT_EQ(where(), c.current) << c.programPath;
        EXPECT_EQ(hostpaths::currentDirectory('D'), c.otherDrive) << c.programPath;
    }
}

TEST_F(ProgramDirectoryTest, SavedDriveAndDirectoryAreMadeCurrentAgain) {
    hostpaths::setCurrentDrive('D');
    application.saveCurrentDirectory();
    EXPECT_EQ(application.savedDrive, 4);
    application.changeToProgramDirectory("C:\\UTIL\\BBS\\PROG.EXE");
    ASSERT_EQ(where(), "C:\\UTIL\\BBS");
    application.restoreCurrentDirectory();
    EXPECT_EQ(where(), "D:\\WORK");
}

}  // namespace
