#pragma once
// The application base: the program's settings table, the drive and directory that the user
// had current when the program started (made current again when the object goes), and the
// change to the program's own directory, where the configuration lives.
#include <memory>

#include "database/database.h"

class Application {
public:
    // The settings table object (closed), then the user's drive and directory are saved.
    Application();
    // The saved drive and directory are made current again. The settings table is not
    // closed here: the database environment closes whatever is still open at exit.
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Makes the drive and directory of the program file current ("C:\UTIL\BBS\PROG.EXE":
    // drive C, directory \UTIL\BBS). A path without a drive leaves the drive; one without
    // any "\" leaves both.
    void changeToProgramDirectory(const char* programPath);
    void saveCurrentDirectory();
    void restoreCurrentDirectory();

    Database settings;                       // "CTL\_GSET.DBF" under the program directory
    long savedDrive;                         // 1 = A:, 2 = B:, ...
    std::unique_ptr<char[]> savedDirectory;  // null: nothing saved, nothing restored

    // Size of the saved-directory buffer and the length offered to the system (the DOS
    // program's directory text holds at most a drive, ":\" and 64 characters of path).
#if VARREL_DOS
    static constexpr unsigned long savedDirectoryLength = 144;
#else
    static constexpr unsigned long savedDirectoryLength = 260;
#endif
};
