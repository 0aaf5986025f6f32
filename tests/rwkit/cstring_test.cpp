/*
 * Pins down how RWCString treats its text as counted bytes: embedded zeros survive, order follows
 * unsigned byte values, and case folding stays within ASCII. Bad positions given to editing and
 * substring calls throw RWBoundsErr, while a search that starts past the end answers RW_NPOS. A
 * call such as s(start, length) yields a piece of s that can be read, compared or assigned to, so
 * the substring tests check both directions. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "host/rwkit/cstring.h"

TEST(RWCStringTest, ConstructorsKeepEveryByte) {
    EXPECT_EQ(RWCString("abc").length(), 3u);
    EXPECT_TRUE(RWCString().isNull());
    EXPECT_TRUE(RWCString(static_cast<const char*>(nullptr)).isNull());
    // The explicit length is needed: read as a C string, the literal would end after its first
    // letter.
    RWCString withNul("a\0b", 3);
    EXPECT_EQ(withNul.length(), 3u);
    EXPECT_EQ(withNul[2], 'b');
    EXPECT_EQ(RWCString('-', 4), "----");
    RWCString copy(withNul);
    EXPECT_EQ(copy, withNul);
}

// Where plain char is signed, 0x80 is negative and would sort before z; the order must not depend
// on that.
TEST(RWCStringTest, HighBytesCompareAsUnsigned) {
    // Code page 437 bytes above 127 sort after every ASCII byte.
    EXPECT_LT(RWCString("z"), RWCString("\x80"));
    EXPECT_LT(RWCString("Z"), "\xE1");
    EXPECT_GT(RWCString("\xFF"), "\x7F");
    EXPECT_GT(RWCString("\x84").compareTo("a", RWCString::ignoreCase), 0);
    EXPECT_LT(RWCString("ab").compareTo("abc"), 0);
    EXPECT_EQ(RWCString("abc").compareTo("abc"), 0);
}

TEST(RWCStringTest, IgnoreCaseFoldsOnlyAsciiLetters) {
    EXPECT_EQ(RWCString("HeLLo").compareTo("hello", RWCString::ignoreCase), 0);
    EXPECT_NE(RWCString("HeLLo").compareTo("hello"), 0);
    // 0x84 and 0x8E are a-umlaut and A-umlaut in code page 437: not folded.
    EXPECT_NE(RWCString("\x84").compareTo("\x8E", RWCString::ignoreCase), 0);
    // '@' (0x40) and '`' (0x60), '[' and '{' differ by 0x20 but are not letters.
    EXPECT_NE(RWCString("@[").compareTo("`{", RWCString::ignoreCase), 0);
}

TEST(RWCStringTest, UpperAndLowerCaseTouchOnlyAscii) {
    RWCString s("abz\x84\xE1{}AZ");
    s.toUpper();
    EXPECT_EQ(s, "ABZ\x84\xE1{}AZ");
    s.toLower();
    EXPECT_EQ(s, "abz\x84\xE1{}az");
    EXPECT_EQ(toUpper(RWCString("area")), "AREA");
    EXPECT_EQ(toLower(RWCString("AREA")), "area");
}

TEST(RWCStringTest, IndexAndContains) {
    RWCString s("Some text  Undefined Tick Area: FOO");
    EXPECT_EQ(s.index("undefined tick area: ", 0, RWCString::ignoreCase), 11u);
    EXPECT_EQ(s.index("undefined tick area: "), RW_NPOS);
    EXPECT_EQ(s.index("Undefined", 12), RW_NPOS);
    EXPECT_EQ(s.index("t", 100), RW_NPOS);
    EXPECT_EQ(s.index(""), 0u);
    EXPECT_EQ(s.index(RWCString("FOO")), 32u);
    EXPECT_TRUE(s.contains("TICK", RWCString::ignoreCase));
    EXPECT_FALSE(s.contains("TICK"));
    EXPECT_EQ(s.first('e'), 3u);
    EXPECT_EQ(s.last('e'), 28u);
    EXPECT_EQ(s.first('#'), RW_NPOS);
}

TEST(RWCStringTest, StripModes) {
    struct Case {
        RWCString::stripType mode;
        const char* expected;
    } cases[] = {
        {RWCString::leading, "ab c  "},
        {RWCString::trailing, "  ab c"},
        {RWCString::both, "ab c"},
    };
    const RWCString s("  ab c  ");
    for (const Case& c : cases) EXPECT_EQ(RWCString(s.strip(c.mode)), c.expected) << c.mode;
    EXPECT_EQ(RWCString(s.strip()), "  ab c");  // trailing by default
    EXPECT_EQ(RWCString(RWCString("xxaxx").strip(RWCString::both, 'x')), "a");
    EXPECT_TRUE(RWCString(RWCString("    ").strip(RWCString::both)).isNull());
    EXPECT_TRUE(RWCString(RWCString().strip(RWCString::both)).isNull());
}

TEST(RWCStringTest, AssigningAStripOfItselfIsSafe) {
    RWCString s("  name.zip  ");
    // The right side comes from s itself, so the kept part must survive until the assignment has
    // finished with it.
    s = s.strip(RWCString::both);
    EXPECT_EQ(s, "name.zip");
}

TEST(RWCStringTest, SubstringsReadAndReplace) {
    RWCString s("ABCDEFGH");
    EXPECT_EQ(RWCString(s(2, 3)), "CDE");
    EXPECT_TRUE(s(2, 3) == "CDE");
    EXPECT_TRUE(RWCString(s(8, 0)).isNull());
    // Three characters give way to two, so the length falls from 8 to 7 and later positions shift.
    // A piece of length zero removes nothing, so assigning to it below inserts at that place.
    s(0, 3) = "xy";
    EXPECT_EQ(s, "xyDEFGH");
    s(2, 0) = RWCString("--");
    EXPECT_EQ(s, "xy--DEFGH");
    EXPECT_EQ(s + s(0, 2), "xy--DEFGHxy");
    // The length is 9 now: 5 plus 10 runs past it, 10 starts past it, and index 9 has no
    // character. An empty piece starting exactly at the end is allowed, as s(8, 0) showed at
    // length 8.
    EXPECT_THROW(s(5, 10), RWBoundsErr);
    EXPECT_THROW(s(10, 0), RWBoundsErr);
    EXPECT_THROW(s[9], RWBoundsErr);
    try {
        s(100);
        FAIL();
    } catch (const RWxmsg& e) {
        EXPECT_NE(std::string(e.why()).find("out of range"), std::string::npos);
    }
}

TEST(RWCStringTest, Editing) {
    RWCString s("hello world");
    s.remove(5);
    EXPECT_EQ(s, "hello");
    s.insert(0, "[").append("]").prepend(">");
    EXPECT_EQ(s, ">[hello]");
    s.remove(0, 2);
    EXPECT_EQ(s, "hello]");
    s.replace(0, 5, "bye");
    EXPECT_EQ(s, "bye]");
    s.replace(3, 1, RWCString("!!"));
    EXPECT_EQ(s, "bye!!");
    s.resize(8);
    EXPECT_EQ(s, "bye!!   ");
    s.resize(2);
    EXPECT_EQ(s, "by");
    s.append("xyz", 2).append('.', 3);
    EXPECT_EQ(s, "byxy...");
    s += 'c';
    s += "d";
    s += RWCString("e");
    EXPECT_EQ(s, "byxy...cde");
    // With 10 characters, position 11 lies beyond the end, and replacing 2 from position 9 would
    // reach 11.
    EXPECT_THROW(s.remove(11), RWBoundsErr);
    EXPECT_THROW(s.insert(11, "x"), RWBoundsErr);
    EXPECT_THROW(s.replace(9, 2, "x"), RWBoundsErr);
}

TEST(RWCStringTest, ConcatenationAndComparisonOperators) {
    RWCString a("ab");
    EXPECT_EQ(a + "c", "abc");
    // A literal or char on the left calls for operators that are not members of RWCString.
    EXPECT_EQ("c" + a, "cab");
    EXPECT_EQ(a + 'c', "abc");
    EXPECT_EQ('c' + a, "cab");
    EXPECT_EQ(a + a, "abab");
    EXPECT_TRUE(a == "ab" && "ab" == a && a != "ac" && "ac" != a);
    EXPECT_TRUE(a < "ac" && "aa" < a && a <= "ab" && a >= "ab" && a > "aa");
}

TEST(RWCStringTest, Streams) {
    std::ostringstream out;
    RWCString s("ab\x84");
    out << s << '|' << s(0, 1);
    EXPECT_EQ(out.str(), "ab\x84|a");

    std::istringstream in("\n\n  first line\nsecond\r\nword1 word2");
    RWCString line;
    // readLine skips leading white space, including whole empty lines, then stops at the line
    // feed; a carriage return before it stays in the text.
    line.readLine(in);
    EXPECT_EQ(line, "first line");
    line.readLine(in);
    EXPECT_EQ(line, "second\r");
    RWCString w;
    in >> w;
    EXPECT_EQ(w, "word1");
}
