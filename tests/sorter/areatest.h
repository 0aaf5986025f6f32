#pragma once
// Shared pieces of the file-area tests: the standard small library, the tag table positioned
// on one area, and a capture of the progress lines on standard output.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/mainapp.h"
#include "database/database.h"
#include "tests/sorter/bbsfixture.h"

namespace bbstest {

// The tag table of the library under C:\BBS\, open, and positioned on a tag's row on request.
class TagTable {
public:
    TagTable() : tnames("C:\\BBS\\CTL\\_TNAMES", getDatabaseEnvironment()) { tnames.open(); }
    ~TagTable() { tnames.close(); }
    Database& at(const char* tag) {
        tnames.open();
        if (tnames.find("TICKAREA", tag, RWCString::ignoreCase)) throw std::runtime_error(std::string("no tag ") + tag);
        return tnames;
    }
    Database tnames;
};

// Everything written to std::cout while it lives.
class CapturedOutput {
public:
    CapturedOutput() : previous(std::cout.rdbuf(text.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf(previous); }
    std::vector<std::string> lines() const { return bbstest::lines(text.str()); }
    std::string str() const { return text.str(); }

private:
    std::stringstream text;
    std::streambuf* previous;
};

// A library under the test's own directory, drive C: mapped to it, setup path C:\BBS\.
inline Library makeLibrary(const std::string& name, const std::string& json) {
    Library library(name);
    library.build(json);
    library.mapDrive();
    application.setupPath = "C:\\BBS\\";
    application.ticArea = "MAIN";
    return library;
}

}  // namespace bbstest
