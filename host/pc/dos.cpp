// Interrupt 21h, the DOS services, on host files through the drive map and the current
// drive and directories of host/paths: input status (0Bh), select disk (0Eh), current disk
// (19h), make, remove and change directory (39h, 3Ah, 3Bh), delete (41h), current directory
// (47h), rename (56h), and the last-write time of an open file (5700h, 5701h). DS:DX (EDX)
// holds the path, ES:DI (EDI) the new name of a rename, DS:SI (ESI) the directory buffer.
// A failed service sets the carry flag with the DOS error code in AX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/pc/internal/machine.h"
#include "host/paths/dosentry.h"
#include "host/paths/dospath.h"
#include "host/rwkit/ascii.h"
#include "host/runtime/filecopy.h"
#include "host/runtime/sysio.h"
#include "host/terminal/screen.h"

namespace pc {
namespace detail {
namespace {

// Drive letters A: to Z:, as LASTDRIVE=Z gives them.
constexpr std::uint8_t driveCount = 26;
// The most a directory text of function 47h may take, its terminator included.
constexpr std::size_t directoryBufferSize = 64;

void fail(Registers& regs, unsigned dosError) {
    regs.carry = true;
    regs.ax.setWord(static_cast<std::uint16_t>(dosError));
}

void failFromErrno(Registers& regs) { fail(regs, dosErrorOf(errno)); }

// The drive letter that a DOS path names, or the current drive.
char driveOf(const char* dosPath) {
    if (dosPath[0] != '\0' && dosPath[1] == ':') return upperAscii(dosPath[0]);
    return hostpaths::currentDrive();
}

bool mapped(char letter) {
    std::string root;
    return letter >= 'A' && letter <= 'Z' && hostpaths::driveRoot(letter, root);
}

// The host path of the path in a register; false (the failure set) when it has none.
// `state` is what the walk learnt of the host path itself.
bool hostOf(Registers& regs, const Register& reg, std::string& hostPath, hostpaths::PathStat& state) {
    const char* dosPath = reg.address<const char>();
    if (dosPath == nullptr || *dosPath == '\0') {
        fail(regs, 3);
        return false;
    }
    if (!mapped(driveOf(dosPath)) || !hostpaths::resolve(dosPath, hostPath, state)) {
        fail(regs, 3);
        return false;
    }
    return true;
}
bool hostOf(Registers& regs, const Register& reg, std::string& hostPath) {
    hostpaths::PathStat state;
    return hostOf(regs, reg, hostPath, state);
}

bool readOnly(const struct stat& info) { return !S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) == 0; }

void inputStatus(Registers& regs) {
    terminal::Key key{};
    regs.ax.setLow(terminal::peekKey(key) ? 0xFF : 0x00);
}

void selectDisk(Registers& regs) {
    const char letter = static_cast<char>('A' + regs.dx.low());
    // An unmapped drive is not selected; DOS reports nothing, the caller asks 19h.
    if (regs.dx.low() < driveCount && mapped(letter)) hostpaths::setCurrentDrive(letter);
    regs.ax.setLow(driveCount);
}

void currentDisk(Registers& regs) { regs.ax.setLow(static_cast<std::uint8_t>(hostpaths::currentDrive() - 'A')); }

void makeDirectory(Registers& regs) {
    std::string path;
    if (!hostOf(regs, regs.dx, path)) return;
    struct stat info;
    if (sysio::stat(path.c_str(), &info) == 0) return fail(regs, 5);
    if (sysio::mkdir(path.c_str(), 0777) != 0) return fail(regs, errno == ENOENT ? 3 : dosErrorOf(errno));
    // A new directory whose name is not flushed to disk could be gone after a power failure:
    // reported (the directory then exists, which the caller can see).
    if (sysio::fsyncParentDir(path.c_str()) != 0) failFromErrno(regs);
}

void removeDirectory(Registers& regs) {
    std::string path;
    if (!hostOf(regs, regs.dx, path)) return;
    const char* dosPath = regs.dx.address<const char>();
    // DOS refuses to remove the current directory of the drive (error 16).
    std::string current;
    const char letter = driveOf(dosPath);
    if (hostpaths::resolve(std::string(1, letter) + ":\\" + hostpaths::currentDirectory(letter), current) &&
        current == path)
        return fail(regs, 16);
    if (sysio::rmdir(path.c_str()) != 0) return fail(regs, errno == ENOENT ? 3 : dosErrorOf(errno));
}

void changeDirectory(Registers& regs) {
    const char* dosPath = regs.dx.address<const char>();
    if (dosPath == nullptr || *dosPath == '\0' || !mapped(driveOf(dosPath)) ||
        !hostpaths::setCurrentDirectory(dosPath))
        fail(regs, 3);
}

void deleteFile(Registers& regs) {
    std::string path;
    if (!hostOf(regs, regs.dx, path)) return;
    struct stat info;
    if (sysio::stat(path.c_str(), &info) != 0) return failFromErrno(regs);
    if (S_ISDIR(info.st_mode) || readOnly(info)) return fail(regs, 5);
    if (sysio::unlink(path.c_str()) != 0) return failFromErrno(regs);
}

void currentDirectory(Registers& regs) {
    const char letter = regs.dx.low() == 0 ? hostpaths::currentDrive() : static_cast<char>('A' + regs.dx.low() - 1);
    if (regs.dx.low() > driveCount || !mapped(letter)) return fail(regs, 15);
    const std::string text = hostpaths::currentDirectory(letter);
    char* buffer = regs.si.address<char>();
    // The buffer of this service holds 64 bytes; a longer host directory is not cut.
    if (text.size() + 1 > directoryBufferSize) return fail(regs, 3);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

void renameFile(Registers& regs) {
    std::string from, to;
    hostpaths::PathStat fromState, toState;
    if (!hostOf(regs, regs.dx, from, fromState) || !hostOf(regs, regs.di, to, toState)) return;
    const char* newPath = regs.di.address<const char>();
    // The walks' own stats of the paths serve where they have them.
    if (fromState.known ? !fromState.exists : sysio::stat(from.c_str(), &fromState.info) != 0) {
        if (fromState.known) errno = ENOENT;
        return failFromErrno(regs);
    }
    if (driveOf(regs.dx.address<const char>()) != driveOf(newPath)) return fail(regs, 17);
    // A new name ending in "\" or in "." or ".." names a directory, not a name for the file.
    if (!hostpaths::namesEntry(newPath)) return fail(regs, 5);
    // A walk that found no spelling of the new name looked among its directory's entries,
    // where a symbolic link that leads nowhere (which stat does not see) stands as well; any
    // other name is tested here. Either way the move itself only claims a free name (a second
    // name, or a rename that replaces nothing), in one step.
    struct stat target;
    bool taken = toState.known ? toState.exists : ::lstat(to.c_str(), &target) == 0;
    if (taken) {
        // Only a change of letter case of the same name is allowed onto an existing name.
        if (from != to) return fail(regs, 5);
        to = hostpaths::respelled(to, newPath);
        if (to == from) return;
    }
    // The rename is durable only once both directories are flushed, the new name first; a
    // failed flush is the rename's failure (the file then has its new name, which the caller
    // can see).
    if (runtime::moveHostFile(from, to) != 0) failFromErrno(regs);
}

void fileTime(Registers& regs) {
    const int handle = static_cast<int>(regs.bx.word());
    struct stat info;
    if (sysio::fstat(handle, &info) != 0) return fail(regs, 6);
    if (regs.ax.low() == 0x00) {
        unsigned date = 0, time = 0;
        hostpaths::toDosDateTime(info.st_mtime, date, time);
        regs.cx.setWord(static_cast<std::uint16_t>(time));
        regs.dx.setWord(static_cast<std::uint16_t>(date));
    } else if (regs.ax.low() == 0x01) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = hostpaths::fromDosDateTime(regs.dx.word(), regs.cx.word());
        times[1].tv_nsec = 0;
        if (::futimens(handle, times) != 0) return fail(regs, 5);
    } else {
        fail(regs, 1);
    }
}

}  // namespace

void dosService(Registers& regs) {
    switch (regs.ax.high()) {
        case 0x0B: inputStatus(regs); break;
        case 0x0E: selectDisk(regs); break;
        case 0x19: currentDisk(regs); break;
        case 0x39: makeDirectory(regs); break;
        case 0x3A: removeDirectory(regs); break;
        case 0x3B: changeDirectory(regs); break;
        case 0x41: deleteFile(regs); break;
        case 0x47: currentDirectory(regs); break;
        case 0x56: renameFile(regs); break;
        case 0x57: fileTime(regs); break;
        default: fail(regs, 1); break;  // invalid function
    }
}

}  // namespace detail
}  // namespace pc
