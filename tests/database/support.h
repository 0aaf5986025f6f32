#pragma once
// A temporary drive T:, an environment of the program's settings of its own (so that a
// sticky error code of one test never reaches the next) and captured engine reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/database.h"
#include "foundation/baseerror.h"
#include "tests/paths/tempdrive.h"

class TableTest : public ::testing::Test {
protected:
    TableTest() : drive('T') {
        captured().clear();
        error4writeHook = [](const char* s, size_t n) { captured().append(s, n); };
        error4keyHook = [] { return -1; };
    }
    ~TableTest() override {
        error4writeHook = nullptr;
        error4keyHook = nullptr;
    }
    static std::string& captured() {
        static std::string text;
        return text;
    }
    std::string dos(const std::string& name) const { return drive.dos(name); }

    // A listing-layout table with one record per name (ENTRYTYPE 1, DOSNAME, DATE).
    void makeListing(const std::string& name, const std::vector<std::string>& names) {
        Database t(dos(name).c_str(), &env);
        t.addField("ENTRYTYPE", 'N', 2, 0);
        t.addField("DOSNAME", 'C', 12, 0);
        t.addField("SIZE", 'N', 4, 0);
        t.addField("DATE", 'D', 0, 0);
        t.addField("DESCRIPTIO", 'C', 76, 0);
        t.addField("DLCOUNT", 'N', 3, 0);
        t.create();
        for (const std::string& n : names) {
            EXPECT_EQ(d4appendBlank(t.handle), 0);
            t.field("ENTRYTYPE").assignLong(1);
            t.field("DOSNAME").assign(n.c_str());
        }
        t.close();
    }

    // DOSNAME of every record ("*" before deleted ones), from the first.
    static std::vector<std::string> names(Database& t) {
        std::vector<std::string> out;
        RWCString text;
        for (int step = d4top(t.handle); step == 0; step = d4skip(t.handle, 1))
            out.push_back((d4deleted(t.handle) ? "*" : "") + std::string(t.field("DOSNAME").getText(text, 3).data()));
        return out;
    }

    // The message of the Error that body raises ("" when none).
    template <class Body>
    static std::string errorOf(Body body) {
        try {
            body();
        } catch (const Error& e) {
            return e.message;
        }
        return "";
    }

    TempDrive drive;
    DatabaseEnvironment env;
};
