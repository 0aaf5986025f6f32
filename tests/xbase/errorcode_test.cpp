// The environment's error code: positive results that the next call clears, reported failures
// that stay and make every later call fail at once.
#include <string>

#include "tests/xbase/support.h"

namespace {

TEST_F(Tables, ErrorCodeClearingRule) {
    code.errOpen = 0;
    // A table that cannot be opened, unreported: a positive code that the next open clears.
    EXPECT_EQ(d4open(&code, dos("MISSING").c_str()), nullptr);
    EXPECT_EQ(code.errorCode, r4noOpen);
    EXPECT_TRUE(reports.text().empty());
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(code.errorCode, 0);
    appendEntry(d, "A");
    EXPECT_EQ(d4open(&code, dos("MISSING").c_str()), nullptr);
    EXPECT_EQ(d4close(d), 0);   // a positive code is no failure of the close

    // Reported open failures (errOpen on) are negative.
    code.errOpen = 1;
    EXPECT_EQ(d4open(&code, dos("MISSING").c_str()), nullptr);
    EXPECT_EQ(code.errorCode, e4open);
    EXPECT_NE(reports.text().find("Opening File\r\nFile Name:\r\n" + dos("MISSING.DBF")), std::string::npos);

    // While negative: opens and creates fail at once and silently, the end test is true,
    // navigation does nothing, the sort refuses and a close reports the code after closing.
    error4set(&code, 0);
    d = d4open(&code, dos("LIST").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4field(d, "NOSUCH"), nullptr);
    reports.text().clear();
    EXPECT_EQ(d4open(&code, dos("LIST").c_str()), nullptr);
    EXPECT_EQ(d4create(&code, dos("OTHER").c_str(), listingFields(), nullptr), nullptr);
    EXPECT_FALSE(drive.exists("OTHER.DBF"));
    EXPECT_TRUE(reports.text().empty());
    EXPECT_TRUE(d4eof(d));
    EXPECT_EQ(d4top(d), e4fieldName);
    SORT4 sort;
    EXPECT_EQ(sort4init(&sort, &code, 4, 4), e4fieldName);
    EXPECT_EQ(sort4free(&sort), 0);
    EXPECT_EQ(d4close(d), e4fieldName);
    EXPECT_EQ(code4firstData(&code), nullptr);
    EXPECT_EQ(code.errorCode, e4fieldName);
}

}  // namespace
