#include "app/application.h"

#include "host/rwkit/ascii.h"
#include "os2.h"

Application::Application()
    : settings("CTL\\_GSET.DBF", getDatabaseEnvironment()), savedDrive(0) {
    saveCurrentDirectory();
}

Application::~Application() { restoreCurrentDirectory(); }

void Application::changeToProgramDirectory(const char* programPath) {
    RWCString path(programPath);
    if (path.length() >= 2 && path[1] == ':') {
        char letter = upperAscii(path[0]);
        // A drive that cannot be selected leaves the current one: the program then works from
        // there, and what it cannot find there it reports.
        (void)DosSetDefaultDisk(static_cast<ULONG>(letter - 64));
        path.remove(0, 2);
    }
    size_t slash = path.last('\\');
    if (slash == RW_NPOS) return;
    path.remove(slash);
    // An empty rest is a drive's root directory: that drive's current directory stays.
    // As for the drive: a directory that cannot be made current leaves the current one.
    if (!path.isNull()) (void)DosSetCurrentDir(path);
}

void Application::saveCurrentDirectory() {
    ULONG drive = 0;
    // With a drive number to fill in the call cannot fail; a drive of 0 is never restored.
    (void)DosQueryCurrentDisk(&drive, nullptr);
    savedDrive = static_cast<long>(drive);
    savedDirectory = std::make_unique<char[]>(savedDirectoryLength + 1);
    savedDirectory[0] = '\0';
    ULONG length = savedDirectoryLength;
    // A directory that does not fit the buffer is not restored at exit (empty text).
    if (DosQueryCurrentDir(0, savedDirectory.get(), &length) != NO_ERROR) savedDirectory[0] = '\0';
}

void Application::restoreCurrentDirectory() {
    if (!savedDirectory) return;
    // At exit there is nobody left to tell: a drive or directory that is gone stays unrestored.
    if (savedDrive != 0) (void)DosSetDefaultDisk(static_cast<ULONG>(savedDrive));
    if (savedDirectory[0] != '\0') (void)DosSetCurrentDir(savedDirectory.get());
}
