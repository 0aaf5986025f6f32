#include "app/application.h"

#include "host/os2/os2.h"
#include "host/rwkit/ascii.h"

Application::Application()
    : settings("CTL\\_GSET.DBF", getDatabaseEnvironment()), savedDrive(0) {
    saveCurrentDirectory();
}

Application::~Application() { restoreCurrentDirectory(); }

void Application::changeToProgramDirectory(const char* programPath) {
    RWCString path(programPath);
    if (path.length() >= 2 && path[1] == ':') {
        char letter = upperAscii(path[0]);
        DosSetDefaultDisk(static_cast<ULONG>(letter - 64));
        path.remove(0, 2);
    }
    size_t slash = path.last('\\');
    if (slash == RW_NPOS) return;
    path.remove(slash);
    // An empty rest is a drive's root directory: that drive's current directory stays.
    if (!path.isNull()) DosSetCurrentDir(path);
}

void Application::saveCurrentDirectory() {
    ULONG drive = 0;
    DosQueryCurrentDisk(&drive, nullptr);
    savedDrive = static_cast<long>(drive);
    savedDirectory = std::make_unique<char[]>(savedDirectoryLength + 1);
    ULONG length = savedDirectoryLength;
    DosQueryCurrentDir(0, savedDirectory.get(), &length);
}

void Application::restoreCurrentDirectory() {
    if (!savedDirectory) return;
    DosSetDefaultDisk(static_cast<ULONG>(savedDrive));
    DosSetCurrentDir(savedDirectory.get());
}
