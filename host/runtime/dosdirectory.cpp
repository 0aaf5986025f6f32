// The DOS directories of the run-time: one spelling of a directory for comparisons, the current
// drive and directory, and the program's own path and process number.
#include "host/runtime/runtime.h"

#include <unistd.h>

#include <climits>

#include "host/paths/dospath.h"
#include "host/runtime/internal/hostpath.h"
#include "host/rwkit/ascii.h"

namespace runtime {
using detail::fail;

// Reduces DOS directory paths to one comparable spelling and answers where the program stands. The
// current drive and directory are held by hostpaths and nothing is cached here, so each call asks
// for them anew. canonicalDirectory works on the text alone, without looking at the disk;
// sameDirectory therefore tries it first and turns to sameFile only when the spellings differ.
std::string canonicalDirectory(const char* dosPath) {
    std::string text = dosPath;
    for (char& c : text) c = upperAscii(c);
    char drive;
    size_t start = 0;
    if (text.size() >= 2 && text[1] == ':') {
        drive = text[0];
        start = 2;
    } else {
        drive = hostpaths::currentDrive();
    }
    bool absolute = start < text.size() && (text[start] == '\\' || text[start] == '/');
    if (!absolute) {
        // A relative path starts at the drive's current directory (its root when it has none).
        std::string base = hostpaths::currentDirectory(drive);
        for (char& c : base) c = upperAscii(c);
        // With drive C at WORK, "c:data" becomes "WORK\DATA" here and "C:\WORK\DATA\" at the end.
        // An empty base only adds a leading backslash, whose empty part is dropped below.
        text = base + "\\" + text.substr(start);
        start = 0;
    }
    std::vector<std::string> parts;
    std::string part;
    // Runs one step past the end, where an assumed backslash closes the last part. "C:\A\.\B\..\D"
    // leaves A and D, giving "C:\A\D\"; a ".." at the root stays at the root.
    for (size_t i = start; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : '\\';
        if (c == '\\' || c == '/') {
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    std::string result(1, drive);
    result += ":\\";
    for (const std::string& p : parts) result += p + "\\";
    return result;
}

bool sameDirectory(const char* dosPathA, const char* dosPathB) {
    return canonicalDirectory(dosPathA) == canonicalDirectory(dosPathB) || sameFile(dosPathA, dosPathB);
}

char currentDrive() { return hostpaths::currentDrive(); }

std::string currentDirectory() {
    char drive = hostpaths::currentDrive();
    return std::string(1, drive) + ":\\" + hostpaths::currentDirectory(drive);
}

int changeDrive(char drive) { return hostpaths::setCurrentDrive(drive) ? 0 : fail(ENOENT); }

int changeDirectory(const char* dosPath) {
    if (dosPath == nullptr || *dosPath == '\0') return fail(ENOENT);
    return hostpaths::setCurrentDirectory(dosPath) ? 0 : -1;
}

std::string programPath() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string host = length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string("vrel");
    std::string dos;
    if (hostpaths::toDosPath(host, dos)) return dos;
    std::string directory = currentDirectory();
    if (directory.back() != '\\') directory += '\\';
    // For a name without a slash, rfind gives npos, and adding 1 wraps to 0, which keeps the whole
    // name.
    return directory + host.substr(host.rfind('/') + 1);
}

long processNumber() { return static_cast<long>(::getpid()); }

}  // namespace runtime
