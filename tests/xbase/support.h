#pragma once
// Shared pieces of the engine tests: a temporary drive, an environment whose reports are
// captured instead of shown, and small table helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/xbase/xbase.h"
#include "tests/paths/tempdrive.h"

// The DOSNAME of numbered record i of the tests' listings: "N0000001.ZIP".
inline std::string nameOf(long i) {
    char text[32];
    std::snprintf(text, sizeof text, "N%07ld.ZIP", i);
    return text;
}

// Runs tests/xbase/dbfinterop.py (python3-dbf and python3-dbfread) with the arguments and
// gives what it printed; a failed run ends with "[exit status N]".
inline std::string runInterop(const std::string& arguments) {
    std::string command = "PYTHONIOENCODING=utf-8 " + std::string(VARREL_PYTHON) + " " + VARREL_SOURCE_DIR +
                          "/tests/xbase/dbfinterop.py " + arguments;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "popen failed";
    std::string out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    int status = pclose(p);
    if (status != 0) out += "\n[exit status " + std::to_string(status) + "]";
    return out;
}

// Captures the engine's reports and answers their key waits.
class ReportCapture {
public:
    ReportCapture() {
        text().clear();
        keys() = 0;
        error4writeHook = [](const char* s, size_t n) { text().append(s, n); };
        error4keyHook = [] { ++keys(); return -1; };
    }
    ~ReportCapture() {
        error4writeHook = nullptr;
        error4keyHook = nullptr;
    }
    static std::string& text() {
        static std::string captured;
        return captured;
    }
    static int& keys() {
        static int count = 0;
        return count;
    }
};

// An environment with the defaults, on drive T: mapped to a fresh directory.
class EngineTest : public ::testing::Test {
protected:
    EngineTest() : drive('T') { EXPECT_EQ(code4init(&code), 0); }
    ~EngineTest() override { EXPECT_EQ(code4initUndo(&code), 0); }

    std::string dos(const std::string& name) const { return drive.dos(name); }

    // The listing-table layout of the BBS.
    static const FIELD4INFO* listingFields() {
        static const FIELD4INFO fields[] = {
            {"ENTRYTYPE", 'N', 2, 0}, {"DOSNAME", 'C', 12, 0}, {"SIZE", 'N', 4, 0},
            {"DATE", 'D', 8, 0},      {"DESCRIPTIO", 'C', 76, 0}, {"DLCOUNT", 'N', 3, 0},
            {nullptr, 0, 0, 0}};
        return fields;
    }

    // Appends a record whose DOSNAME is the name and ENTRYTYPE the type.
    static void appendEntry(DATA4* d, const char* name, int type = 1) {
        ASSERT_EQ(d4appendStart(d, 0), 0);
        d4blank(d);
        Field4 n(d, "DOSNAME");
        n.assignBytes(name, static_cast<unsigned>(std::string(name).size()));
        Field4 t(d, "ENTRYTYPE");
        t.assignLong(type);
        ASSERT_EQ(d4append(d), 0);
    }

    // The DOSNAME of every record in order, "*" in front of deleted ones.
    static std::vector<std::string> names(DATA4* d) {
        std::vector<std::string> out;
        FIELD4* f = d4field(d, "DOSNAME");
        for (int step = d4top(d); step == 0; step = d4skip(d, 1)) {
            std::string s(f4ptr(f), f4len(f));
            s.erase(s.find_last_not_of(' ') + 1);
            out.push_back((d4deleted(d) ? "*" : "") + s);
        }
        return out;
    }

    TempDrive drive;
    CODE4 code;
    ReportCapture reports;
};

// The suite of the table tests, whose tests stand in several files (one fixture class for all).
class Tables : public EngineTest {};
