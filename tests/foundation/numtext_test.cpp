/*
 * Covers number-to-text conversion and the splitting of delimited text. The conversions return
 * pointers into one shared static buffer, so a caller must use or copy a result before the next
 * call. splitFirst takes the first field off its text on each call and returns true once the text
 * is empty.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "foundation/numtext.h"

TEST(NumTextTest, WholeNumbers) {
    EXPECT_STREQ(unsignedToText(0), "0");
    EXPECT_STREQ(unsignedToText(4294967295u), "4294967295");
    EXPECT_STREQ(intToText(0), "0");
    EXPECT_STREQ(intToText(-5), "-5");
    // The lowest value has no positive counterpart in 32 bits, so plain negation would overflow.
    EXPECT_STREQ(intToText(INT32_MIN), "-2147483648");
    EXPECT_STREQ(intToText(INT32_MAX), "2147483647");
    // The text ends at the buffer's last character.
    const char* t = intToText(123);
    EXPECT_EQ(t[3], '\0');
    // Both sides are the address of the terminating zero: one digit after the start of "9", three
    // after the start of "123".
    EXPECT_EQ(unsignedToText(9) + 1, t + 3);
}

TEST(NumTextTest, DoublesWithTrailingZerosRemoved) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {3, "3."}, {2.50, "2.5"}, {0.125, "0.125"}, {0.0000001, "0."}, {-1.5, "-1.5"}, {100, "100."}, {10.01, "10.01"},
    };
    // Zeros go but the point stays, so 3 gives "3.". A value too small for the decimals used, such
    // as 0.0000001, ends as "0.".
    for (const Case& c : cases) EXPECT_STREQ(doubleToText(c.x), c.text) << c.x;
}

TEST(NumTextTest, DoublesWithGivenDecimals) {
    EXPECT_STREQ(doubleToText(1, 3), "1.000");
    // A tie goes to the even digit, as in printf: 2.5 gives "2", not "3".
    EXPECT_STREQ(doubleToText(2.5, 0), "2");
    EXPECT_STREQ(doubleToText(1234.5678, 2), "1234.57");
    EXPECT_STREQ(doubleToText(100, 0), "100");
}

TEST(NumTextTest, OneBufferForAll) {
    const char* i = intToText(77);
    const char* d = doubleToText(1.0, 1);
    EXPECT_STREQ(d, "1.0");
    // Both point into the same buffer: the whole-number text sits at its end.
    EXPECT_LT(d, i);
    EXPECT_LT(i - d, 256);
}

TEST(NumTextTest, HugeValuesStayInsideTheBuffer) {
    // 1e300 has 301 digits before the point, so the text is cut at 255 characters plus the
    // terminator.
    std::string t = doubleToText(1e300);
    EXPECT_EQ(t.size(), 255u);
    EXPECT_EQ(t.substr(0, 2), "10");
    // "1." and 400 decimals would need 402 characters; the same cut applies.
    EXPECT_EQ(std::string(doubleToText(1.0, 400)).size(), 255u);
    // A negative number of decimals counts as zero.
    EXPECT_STREQ(doubleToText(2.0, -3), "2");
}

TEST(SplitFirstTest, TakesDelimitedFieldsApart) {
    RWCString text("A,B,C");
    RWCString first;
    const char* expected[] = {"A", "B", "C"};
    for (const char* e : expected) {
        EXPECT_FALSE(splitFirst(text, first, ','));
        EXPECT_EQ(first, e);
    }
    EXPECT_TRUE(text.isNull());
    EXPECT_TRUE(splitFirst(text, first, ','));
    EXPECT_EQ(first, "C");  // unchanged by the empty text
}

TEST(SplitFirstTest, EdgesOfTheDelimiter) {
    RWCString text("ABC");
    RWCString first("old");
    EXPECT_FALSE(splitFirst(text, first, ','));
    EXPECT_EQ(first, "ABC");
    EXPECT_TRUE(text.isNull());
    EXPECT_TRUE(splitFirst(text, first, ','));

    text = ",x,";
    // The delimiter stands first, so the field is empty, yet the result is false because text was
    // there to split. ",x," thus gives two fields, an empty one and "x".
    EXPECT_FALSE(splitFirst(text, first, ','));
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(text, "x,");
    EXPECT_FALSE(splitFirst(text, first, ','));
    EXPECT_EQ(first, "x");
    EXPECT_TRUE(text.isNull());  // a trailing delimiter leaves nothing
    EXPECT_TRUE(splitFirst(text, first, ','));
}
