// The run-time library's DOS functions that issue interrupt 21h: each sets the registers its
// service reads, calls the machine, and turns a DOS error code into errno.
#include "host/pc/dosrt.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "host/pc/internal/machine.h"
#include "host/pc/registers.h"

namespace dosrt {
namespace {

using pc::Registers;

// The block comes by value, so AH is set in a copy while AL keeps any subfunction the caller put
// there, as the file-time calls do.
Registers dosCall(std::uint8_t function, Registers regs) {
    regs.ax.setHigh(function);
    Registers out;
    pc::callInterrupt(0x21, regs, out);
    return out;
}

// 0, or -1 with errno set from the DOS error code in AX.
int result(const Registers& out) {
    // Carry alone decides failure: AX holds an error code only when it is set, and errno is left
    // untouched on success.
    if (!out.carry) return 0;
    errno = pc::detail::errnoOf(out.ax.word());
    return -1;
}

// Serves the services whose only input is a path in DX; the pointer is passed as it is, so the
// string must stay alive until the call returns.
int pathCall(std::uint8_t function, const char* path) {
    Registers regs;
    regs.dx.setAddress(path);
    return result(dosCall(function, regs));
}

}  // namespace

void getDrive(unsigned* drive) { *drive = dosCall(0x19, Registers{}).ax.low() + 1u; }

void setDrive(unsigned drive, unsigned* drives) {
    Registers regs;
    // Function 0Eh counts drives from 0, so drive 3 (C:) goes in as 2; a drive of 0 wraps to 0xFF.
    regs.dx.setLow(static_cast<std::uint8_t>(drive - 1));
    const Registers out = dosCall(0x0E, regs);
    if (drives != nullptr) *drives = out.ax.low();
}

char* getCurrentDirectory(char* buffer, std::size_t size) {
    unsigned drive = 0;
    getDrive(&drive);
    // Function 47h writes at most 64 bytes, terminator included, with neither drive letter nor
    // leading backslash.
    char directory[64];
    Registers regs;
    regs.dx.setLow(0);  // the current drive
    regs.si.setAddress(directory);
    if (result(dosCall(0x47, regs)) != 0) return nullptr;
    // Drive 3 with "FILES\NEW" gives "C:\FILES\NEW"; at the root the service's text is empty and
    // "C:\" remains, which needs a size of at least 4.
    const std::string text = std::string(1, static_cast<char>('A' + drive - 1)) + ":\\" + directory;
    if (buffer == nullptr || text.size() + 1 > size) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

int changeDirectory(const char* path) { return pathCall(0x3B, path); }
int makeDirectory(const char* path) { return pathCall(0x39, path); }
int removeDirectory(const char* path) { return pathCall(0x3A, path); }
int removeFile(const char* path) { return pathCall(0x41, path); }

int renameFile(const char* oldPath, const char* newPath) {
    Registers regs;
    regs.dx.setAddress(oldPath);
    regs.di.setAddress(newPath);
    return result(dosCall(0x56, regs));
}

unsigned getFileTime(int handle, unsigned* date, unsigned* time) {
    Registers regs;
    regs.ax.setLow(0x00);
    regs.bx.setWord(static_cast<std::uint16_t>(handle));
    const Registers out = dosCall(0x57, regs);
    // On failure *date and *time keep their old values, so a caller must test the result before
    // using them.
    if (out.carry) return out.ax.word();
    *date = out.dx.word();
    *time = out.cx.word();
    return 0;
}

unsigned setFileTime(int handle, unsigned date, unsigned time) {
    Registers regs;
    regs.ax.setLow(0x01);
    regs.bx.setWord(static_cast<std::uint16_t>(handle));
    regs.cx.setWord(static_cast<std::uint16_t>(time));
    regs.dx.setWord(static_cast<std::uint16_t>(date));
    const Registers out = dosCall(0x57, regs);
    return out.carry ? out.ax.word() : 0;
}

void delay(unsigned milliseconds) {
    // Split because the nanosecond field must stay below one second: 1500 ms becomes 1 s and
    // 500000000 ns.
    struct timespec wait{static_cast<std::time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep stores the time left in wait, so each retry sleeps only the
    // remainder.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void sound(unsigned) {}
void noSound() {}

}  // namespace dosrt
