#pragma once
// The program's application object: its configuration revision, the BBS setup directory and
// the name of the area list that receives new areas, the configuration table that holds
// them, and the command line. The sort engine reads the setup path and the area-list name
// straight from the one global object `application`.
//
// The object, its configuration and the global holder (application.cpp, configuration.cpp,
// mainapp.cpp) are the library varrel_application, below the sorter that reads them. The
// members that use the sorter or the screens, parseCommandLine (commandline.cpp),
// editConfiguration and normalizePath (configscreen.cpp) and showBanner (menuitems.cpp), are
// the program's upper library varrel_app, with main.
//
// The program's four global objects come to life before main in this order and go in the
// reverse order after it: the keyboard, the console, the database environment, the
// application object (see initApplication).
#include "app/application.h"
#include "host/rwkit/cstring.h"

class MainApplication : public Application {
public:
    // Revision 1.0, setup path and area-list name empty.
    MainApplication();
    ~MainApplication() override;

    // Runs one sort pass for every argument that begins with "/S" (any case); the others
    // are ignored. True when at least one pass ran. A failing pass ends the loop.
    bool parseCommandLine(int argc, char** argv);
    // Whether the command line asks for a sort pass (an argument that begins with "/S").
    static bool hasSortArgument(int argc, char** argv);

    // The configuration table "CTL\_GSET.DBF" in the current (the program's) directory:
    // REVISION N(6,3), VENSETPATH C(45), TICAREA C(8), one record.
    // Reads the table, or creates it when it does not exist.
    void loadConfiguration();
    // Creates the directory "CTL" and the table with one record of the current values; the
    // table stays open.
    void createConfiguration();
    // Writes the three values into the current record of the open table.
    void writeConfiguration();
    // Throws BaseError "REVISION".
    [[noreturn]] void rejectRevision();

    // The configuration screen: the setup path and the area-list name edited in a window over
    // the desktop, the form left with Esc, then "Save changes (Y/N)?". With Y the record is
    // written (the path normalised by normalizePath) and the new values take effect for the
    // next pass; with N (or an ended input) nothing changes. Errors pass to the caller.
    void editConfiguration();
    // The desktop with the status line "Varrel v" and the revision with three decimals.
    void showBanner();

    float revision;       // configuration revision, 1.0
    RWCString setupPath;  // BBS setup directory; every BBS table path starts with it
    RWCString ticArea;    // name of the area-list table under "AREAS\"
};

// The setup path's validator: trailing blanks removed, then "\" appended unless the text is
// empty or ends in one already. Returns false: the field may always be left.
bool normalizePath(RWCString& path);

// The one application object. It is built by initApplication, after the keyboard, the
// console and the database environment, and destroyed at exit before them.
extern MainApplication& application;
void initApplication();
