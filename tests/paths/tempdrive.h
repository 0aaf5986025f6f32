/*
 * Construction makes the directory, publishes its resolved path in an environment variable that
 * ends in the letter, and resets hostpaths; destruction deletes the tree, clears the variable and
 * resets again. The helpers take paths relative to the root with forward slashes, so a test can
 * prepare and check files without going through the code it exercises, while dos() spells the same
 * file for that code. Environment and hostpaths state belong to the process, so two live objects
 * must not share a letter.
 */
#pragma once
// A fresh temporary directory mapped to a drive letter for one test, removed afterwards;
// the current drive and directories start over around it.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/paths/dospath.h"

class TempDrive {
public:
    explicit TempDrive(char letter, const char* base = "/tmp") : letter_(letter) {
        std::string pattern = std::string(base) + "/varrel-test-XXXXXX";
        // mkdtemp overwrites the X characters in place, so the pattern must be writable and holds
        // the real name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        char real[PATH_MAX];
        if (::realpath(pattern.c_str(), real) == nullptr) std::abort();
        root_ = real;
        ::setenv(variable().c_str(), root_.c_str(), 1);
        hostpaths::reset();
    }
    ~TempDrive() {
        std::error_code ignored;
        // A test may have taken rights from the root, and remove_all needs them to list and
        // unlink; the error_code overloads report failures without throwing from the destructor.
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
        ::unsetenv(variable().c_str());
        hostpaths::reset();
    }
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    const std::string& root() const { return root_; }
    std::string host(const std::string& relative) const { return root_ + "/" + relative; }
    // "D:\" + the relative path with "/" turned into "\".
    std::string dos(const std::string& relative) const {
        std::string text = std::string(1, letter_) + ":\\" + relative;
        for (char& c : text)
            if (c == '/') c = '\\';
        return text;
    }
    void makeDir(const std::string& relative) const { std::filesystem::create_directories(host(relative)); }
    void write(const std::string& relative, const std::string& content) const {
        std::ofstream(host(relative), std::ios::binary) << content;
    }
    std::string read(const std::string& relative) const {
        std::ifstream in(host(relative), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool exists(const std::string& relative) const {
        struct stat info;
        return ::stat(host(relative).c_str(), &info) == 0;
    }
    void setMode(const std::string& relative, mode_t mode) const { ::chmod(host(relative).c_str(), mode); }

private:
    std::string variable() const { return std::string("VARREL_DRIVE_") + letter_; }
    char letter_;
    std::string root_;
};
