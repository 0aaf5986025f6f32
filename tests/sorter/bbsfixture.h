#pragma once
// A small BBS library on disk for one test: a fresh directory that drive C: maps to, built by
// tests/fixtures/bbslib.py (python3-dbf) from a JSON description, and read back with its dump
// (python3-dbfread).
#include <string>
#include <vector>

namespace bbstest {

// The host directory where tests of this folder keep their libraries.
std::string workDirectory();

class Library {
public:
    // A fresh, empty directory named after the test.
    explicit Library(const std::string& name);

    // Builds the library from the description (see bbslib.py).
    void build(const std::string& json);
    // Maps drive C: to this library, makes it the current directory, and forgets the drive
    // state that earlier tests left.
    void mapDrive() const;

    // The host path of a DOS path below the drive root ("\BBS\CTL\_TNAMES.DBF").
    std::string host(const std::string& dosPath) const;
    bool exists(const std::string& dosPath) const;
    // The names in a directory, sorted.
    std::vector<std::string> files(const std::string& dosDir) const;

    // The dump lines of a table: with header lines ("records N", "fields ...", "size ok")
    // unless listingOnly; each record as "*" or " " and its values joined by "|".
    std::vector<std::string> dump(const std::string& dosPath, bool listingOnly = true, bool raw = false) const;

    const std::string& root() const { return rootDir; }

private:
    std::string rootDir;
};

// Runs a command through the shell and returns its standard output; the exit status in *status.
std::string run(const std::string& command, int* status = nullptr);
// The dump of several host tables in one run of the reader: one vector of lines per table.
std::vector<std::vector<std::string>> dumpMany(const std::vector<std::string>& hostPaths, bool listingOnly);
// Lines of a text.
std::vector<std::string> lines(const std::string& text);
std::string quote(const std::string& text);

}  // namespace bbstest
