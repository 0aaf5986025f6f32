// Crash tests of the commit and the sort. A child process (sorter_crash_driver) runs one
// load + auto-clean + commit, or one load + sort, on a fresh copy of a small library, and
// the file-system seam ends it at once (or makes the operation fail) at its Nth file
// operation, for every N that a complete run performs: opens, writes, flushes, renames,
// removes. After each run the area must have a complete listing table that the independent
// reader accepts, holding either the old or the new listing, and no file that a complete
// run keeps may be gone from the area's directory. A second run without a fault must then
// bring the area to the same state as a run that was never disturbed.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/sorter/bbsfixture.h"

namespace fs = std::filesystem;
using namespace bbstest;

namespace {

const int faultExitCode = 86;  // what the seam's exit mode ends the process with

const char* commitLibrary = R"({"setup": "\\BBS\\", "arealist": "MAIN",
  "disks": [{"name": "C-DRIVE", "drive": "C"}],
  "areas": [{"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
    "listing": [
      [0, "", 0, "", "Header", 0],
      [1, "SAME.ZIP", 1, "1995-01-02", "same", 3],
      [1, "BIG.ZIP", 1, "1995-01-02", "size to correct", 0],
      [1, "GONE.ZIP", 1, "1995-01-02", "file missing", 0],
      [2, "", 0, "", "gone line", 0],
      [1, "DEL.ZIP", 1, "1995-01-02", "deleted entry, file present", 0, "*"],
      [2, "", 0, "", "del line", 0],
      [1, "LAST.ZIP", 1, "1995-01-02", "last", 0]],
    "files": [["SAME.ZIP", 1000, "1995-01-02"], ["BIG.ZIP", 5000, "1995-01-02"],
              ["DEL.ZIP", 10, "1995-01-02"], ["LAST.ZIP", 10, "1995-01-02"],
              ["NEW.ZIP", 10, "1995-01-02"]]}]})";

const char* sortLibrary = R"({"setup": "\\BBS\\", "arealist": "MAIN",
  "disks": [{"name": "C-DRIVE", "drive": "C"}],
  "areas": [{"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
    "listing": [
      [0, "", 0, "", "Header", 0],
      [1, "Z.ZIP", 1, "1995-01-02", "z", 0],
      [2, "", 0, "", "z line", 0],
      [1, "M.ZIP", 1, "1995-01-02", "m", 0],
      [1, "DEL.ZIP", 1, "1995-01-02", "deleted entry, file present", 0, "*"],
      [1, "A.ZIP", 1, "1995-01-02", "a", 0],
      [2, "", 0, "", "a line", 0]],
    "files": [["Z.ZIP", 10, "1995-01-02"], ["M.ZIP", 10, "1995-01-02"],
              ["DEL.ZIP", 10, "1995-01-02"], ["A.ZIP", 10, "1995-01-02"]]}]})";

// A copy of a library tree with the files' modification times, which auto-cleaning compares.
void copyTree(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        fs::path target = fs::path(to) / fs::relative(entry.path(), from);
        if (entry.is_directory()) {
            fs::create_directories(target);
        } else {
            fs::copy_file(entry.path(), target);
            fs::last_write_time(target, fs::last_write_time(entry.path()));
        }
    }
}

// Runs the driver on the library in dir; the environment assignments go before the command.
int runDriver(const std::string& dir, const std::string& op, const std::string& environment) {
    std::string command = "cd " + quote(dir) + " && VARREL_DRIVE_C=" + quote(dir) + " " + environment + " " +
                          quote(CRASH_DRIVER) + " 'C:\\BBS\\' DEFAULT " + op + " </dev/null >>" +
                          quote(dir + ".out") + " 2>&1";
    int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The working copy, sort table and sorted listing that a finished commit or sort must not
// leave in the bucket directory.
std::vector<std::string> leftovers(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(root + "/BBS/DIRFILES/1")) {
        std::string name = entry.path().filename();
        // A file copy that was ended half way leaves its hidden partial copy (".~" name), and a
        // load its working copy under its own name ("KW000001_PID.$$$"); neither ever takes a
        // table's name, and the sort pass removes both at its start (its own sweep tests that).
        bool ownCopy = name.rfind("KW000001_", 0) == 0;
        if (name != "KW000001.DBF" && name.rfind(".~", 0) != 0 && !ownCopy) found.push_back(name);
    }
    return found;
}

bool includes(const std::vector<std::string>& have, const std::vector<std::string>& need) {
    for (const std::string& name : need)
        if (std::find(have.begin(), have.end(), name) == have.end()) return false;
    return true;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

void crashAtEveryOperation(const std::string& op, const char* json) {
    Library original("crash_" + op + "_original");
    original.build(json);

    // An undisturbed run: what the new listing and the directory look like, and how many
    // file operations the run performs.
    std::string reference = workDirectory() + "/crash_" + op + "_reference";
    copyTree(original.root(), reference);
    std::string trace = reference + ".trace";
    fs::remove(trace);
    ASSERT_EQ(runDriver(reference, op, "VARREL_FAULT_TRACE=" + quote(trace)), 0);
    EXPECT_EQ(leftovers(reference), std::vector<std::string>{});
    long operations = 0;
    {
        std::ifstream in(trace);
        std::string line;
        while (std::getline(in, line)) ++operations;
    }
    ASSERT_GT(operations, 10);

    auto listingOf = [](const std::string& root) {
        return root + "/BBS/DIRFILES/1/KW000001.DBF";
    };
    std::vector<std::vector<std::string>> ends = dumpMany({listingOf(original.root()), listingOf(reference)}, false);
    const std::vector<std::string>& oldListing = ends[0];
    const std::vector<std::string>& newListing = ends[1];
    ASSERT_EQ(oldListing.size() > 2 ? oldListing[2] : "", "size ok");
    ASSERT_EQ(newListing.size() > 2 ? newListing[2] : "", "size ok");
    ASSERT_NE(oldListing, newListing);
    std::vector<std::string> keptFiles;
    for (const auto& entry : fs::directory_iterator(reference + "/FILES/DEFAULT"))
        keptFiles.push_back(entry.path().filename());

    struct Run {
        std::string label;
        int status;              // of the faulty run
        std::string afterFault;  // the listing as the faulty run left it
        std::string recovered;   // the listing after the next undisturbed run
    };
    std::vector<Run> runs;
    for (const char* mode : {"exit", "fail"}) {
        for (long n = 1; n <= operations; ++n) {
            std::string label = std::string(mode) + " at operation " + std::to_string(n);
            std::string dir = workDirectory() + "/crash_" + op + "_" + mode + "_" + std::to_string(n);
            copyTree(original.root(), dir);
            fs::remove(dir + ".out");
            int status = runDriver(dir, op, "VARREL_FAULT_AT=" + std::to_string(n) + " VARREL_FAULT_MODE=" + mode);
            if (std::string(mode) == "exit") EXPECT_EQ(status, faultExitCode) << label;
            else EXPECT_TRUE(status == 0 || status == 1 || status == 3) << label << ": status " << status;

            std::vector<std::string> files;
            for (const auto& entry : fs::directory_iterator(dir + "/FILES/DEFAULT")) files.push_back(entry.path().filename());
            EXPECT_TRUE(includes(files, keptFiles)) << label << ": a file of the area is gone";

            std::string snapshot = dir + ".after-fault.dbf";
            fs::remove(snapshot);
            std::error_code ec;
            fs::copy_file(listingOf(dir), snapshot, ec);
            EXPECT_FALSE(ec) << label << ": no listing table after the fault";

            EXPECT_EQ(runDriver(dir, op, ""), 0) << label << ": the next run failed";
            EXPECT_EQ(leftovers(dir), std::vector<std::string>{}) << label << ": files of the commit or sort left behind";
            runs.push_back({label, status, snapshot, listingOf(dir)});
        }
    }

    std::vector<std::string> paths;
    for (const Run& run : runs) {
        paths.push_back(run.afterFault);
        paths.push_back(run.recovered);
    }
    std::vector<std::vector<std::string>> dumps = dumpMany(paths, false);
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::vector<std::string>& afterFault = dumps[2 * i];
        EXPECT_TRUE(afterFault == oldListing || afterFault == newListing)
            << runs[i].label << ": the listing is neither the old nor the new one:\n"
            << joined(afterFault);
        // A run that reports success has done the work; one that reports its commit given
        // up has left the old listing.
        if (runs[i].status == 0) {
            EXPECT_EQ(afterFault, newListing) << runs[i].label << ": failure reported as success";
        } else if (runs[i].status == 3) {
            EXPECT_EQ(afterFault, oldListing) << runs[i].label << ": given up, yet changed";
        }
        EXPECT_EQ(dumps[2 * i + 1], newListing) << runs[i].label << ": the next run did not finish the work";
    }
}

TEST(CrashTest, CommitEndedAtEveryFileOperation) { crashAtEveryOperation("commit", commitLibrary); }

TEST(CrashTest, SortEndedAtEveryFileOperation) { crashAtEveryOperation("sort", sortLibrary); }

}  // namespace
