// Fields of an open table by name and by number, and the report of a missing name.
#include <string>
#include <utility>
#include <vector>

#include "tests/xbase/support.h"

namespace {

TEST_F(Tables, FieldsByNameAndNumber) {
    DATA4* d = d4create(&code, dos("LIST.DBF").c_str(), listingFields(), nullptr);
    ASSERT_NE(d, nullptr);
    FIELD4* f = d4field(d, "descriptio");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f4name(f), "DESCRIPTIO");
    EXPECT_EQ(f4type(f), 'C');
    EXPECT_EQ(f4len(f), 76u);
    EXPECT_EQ(f4offset(f), 1u + 2 + 12 + 4 + 8);
    EXPECT_EQ(f4ptr(f), d4record(d) + f4offset(f));
    EXPECT_EQ(f4data(f), d);
    EXPECT_EQ(d4fieldJ(d, 4), d4field(d, "DATE"));
    EXPECT_EQ(f4type(d4fieldJ(d, 4)), 'D');
    EXPECT_EQ(f4len(d4fieldJ(d, 4)), 8u);
    EXPECT_EQ(d4fieldJ(d, 7), nullptr);
    EXPECT_EQ(d4fieldJ(d, 0), nullptr);
    EXPECT_EQ(d4fieldNumber(d, "SIZE"), 3);
    // Any letter case, trailing blanks ignored; a name that only begins or ends like a
    // field's is no match.
    for (auto [name, number] : std::vector<std::pair<const char*, int>>{
             {"DaTe", 4}, {"size  ", 3}, {"DLCOUNT", 6}, {"SIZ", -1}, {"SIZEX", -1}, {" SIZE", -1},
             {"ENTRYTYPE1", -1}, {"", -1}, {"   ", -1}})
        EXPECT_EQ(d4fieldNumber(d, name), number) << '"' << name << '"';
    EXPECT_TRUE(reports.text().empty());

    // A missing name: the report with the name, then the sticky negative code.
    EXPECT_EQ(d4field(d, "NOSUCH"), nullptr);
    EXPECT_EQ(reports.text(), "\r\n\r\nError Number  -210\r\nUnrecognized Field Name\r\nNOSUCH\r\nPress a key ...");
    EXPECT_EQ(reports.keys(), 1);
    EXPECT_EQ(code.errorCode, e4fieldName);
    EXPECT_EQ(d4close(d), e4fieldName);   // the close reports the code that is still set
}

}  // namespace
