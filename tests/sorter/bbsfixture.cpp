/*
 * Builds small libraries on disk and reads them back by running a Python script through the shell,
 * so the tables are checked by a reader independent of the tested code. A Library starts as an
 * empty directory, build fills it, and mapDrive then makes it drive C: for the whole process; dump
 * and dumpMany turn the script's output into lines. The drive variable and current directory are
 * shared process state, saved at the first mapping and restored at exit.
 */
#include "tests/sorter/bbsfixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "host/paths/dospath.h"

namespace fs = std::filesystem;

namespace bbstest {

namespace {
const std::string script = std::string(VARREL_SOURCE_DIR) + "/tests/fixtures/bbslib.py";
}

std::string workDirectory() { return std::string(VARREL_BINARY_DIR) + "/tests/sorter/work"; }

// Inside single quotes the shell takes everything literally except the quote itself, so that one
// is closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Only standard output is collected, so callers add 2>&1 to see errors too. A command ended by a
// signal gives status -1.
std::string run(const std::string& command, int* status) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    int rc = ::pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) result.push_back(line);
    return result;
}

// Removes what an earlier run left under the same name. Nothing deletes the tree afterwards.
Library::Library(const std::string& name) : rootDir(workDirectory() + "/" + name) {
    fs::remove_all(rootDir);
    fs::create_directories(rootDir);
}

void Library::build(const std::string& json) {
    // The description lies beside the root, not in it, so the library holds only what the script
    // builds.
    std::string description = rootDir + ".json";
    {
        std::ofstream out(description);
        out << json;
    }
    int status = 0;
    std::string out = run(std::string(VARREL_PYTHON) + " " + quote(script) + " build " + quote(rootDir) + " " +
                              quote(description) + " 2>&1",
                          &status);
    if (status != 0) throw std::runtime_error("fixture build failed: " + out);
}

namespace {
std::string originalDirectory;
std::string originalDriveC;
bool driveCWasSet = false;

// Gives the process back its working directory and drive map before the objects built
// before main are destroyed (the application object makes its starting directory current
// again at exit, and that directory lies outside the libraries).
void restoreDriveMap() {
    if (driveCWasSet) ::setenv("VARREL_DRIVE_C", originalDriveC.c_str(), 1);
    else ::unsetenv("VARREL_DRIVE_C");
    if (::chdir(originalDirectory.c_str()) != 0) return;
    hostpaths::reset();
}
}  // namespace

void Library::mapDrive() const {
    static bool saved = false;
    // Only the first call saves the state; a later one would record an earlier test's library as
    // the original.
    if (!saved) {
        saved = true;
        originalDirectory = fs::current_path();
        if (const char* c = std::getenv("VARREL_DRIVE_C")) {
            driveCWasSet = true;
            originalDriveC = c;
        }
        // Exit handlers and static destructors run in reverse order, so registering here, after
        // main has begun, puts this before the destruction of objects built earlier.
        std::atexit(restoreDriveMap);
    }
    ::setenv("VARREL_DRIVE_C", rootDir.c_str(), 1);
    if (::chdir(rootDir.c_str()) != 0) throw std::runtime_error("cannot enter " + rootDir);
    hostpaths::reset();
}

// Drops any drive letter and joins the parts below the root: "C:\BBS\CTL" becomes root/BBS/CTL.
// Letter case is kept, and the loop runs one step past the end to add the last part.
std::string Library::host(const std::string& dosPath) const {
    std::string path = rootDir;
    std::string part;
    size_t start = dosPath.size() >= 2 && dosPath[1] == ':' ? 2 : 0;
    for (size_t i = start; i <= dosPath.size(); ++i) {
        if (i == dosPath.size() || dosPath[i] == '\\') {
            if (!part.empty()) path += "/" + part;
            part.clear();
        } else {
            part += dosPath[i];
        }
    }
    return path;
}

bool Library::exists(const std::string& dosPath) const { return fs::exists(host(dosPath)); }

std::vector<std::string> Library::files(const std::string& dosDir) const {
    std::vector<std::string> names;
    // With the error code, a directory that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(host(dosDir), ec)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Library::dump(const std::string& dosPath, bool listingOnly, bool raw) const {
    // The exit status is not checked; error text from the script comes back as lines and makes the
    // comparison fail visibly.
    std::string command = std::string(VARREL_PYTHON) + " " + quote(script) + (listingOnly ? " listing " : " dump ") +
                          (raw ? "--raw " : "") + quote(host(dosPath)) + " 2>&1";
    return lines(run(command));
}

std::vector<std::vector<std::string>> dumpMany(const std::vector<std::string>& hostPaths, bool listingOnly) {
    std::vector<std::vector<std::string>> result(hostPaths.size());
    if (hostPaths.empty()) return result;
    // The reader takes the tables in batches, so that a command line never grows too long.
    const size_t batch = 200;
    for (size_t first = 0; first < hostPaths.size(); first += batch) {
        std::string command = std::string(VARREL_PYTHON) + " " + quote(script) + (listingOnly ? " listing" : " dump");
        size_t last = std::min(hostPaths.size(), first + batch);
        for (size_t i = first; i < last; ++i) command += " " + quote(hostPaths[i]);
        // A lone path is given twice to get headings; the second section moves current to last and
        // ends the loop.
        if (last - first == 1) command += " " + quote(hostPaths[first]);  // keep the "== path" sections
        command += " 2>&1";
        std::vector<std::string> out = lines(run(command));
        size_t current = first;
        bool started = false;
        for (const std::string& line : out) {
            // Sections are matched to tables by order, not by the path in the heading.
            if (line.rfind("== ", 0) == 0) {
                if (started) ++current;
                started = true;
                if (current >= last) break;
                continue;
            }
            if (started) result[current].push_back(line);
        }
    }
    return result;
}

}  // namespace bbstest
