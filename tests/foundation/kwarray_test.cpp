/*
 * Tests a growable array template whose items are owned by each object. It can be built from a C
 * string, from a counted array or empty, and it reports a bad index by throwing BaseError. Note
 * that find answers true for a missing value.
 */
#include <gtest/gtest.h>

#include "foundation/kwarray.h"

TEST(KWArrayTest, KeyReaderSetFromText) {
    // One item per character without the terminating zero, so "YNyn" gives four; the values are
    // character codes, 'Y' being 89.
    KWArray<int> keys("YNyn");
    ASSERT_EQ(keys.length(), 4);
    EXPECT_EQ(keys[0], 89);
    EXPECT_EQ(keys[1], 78);
    EXPECT_EQ(keys[2], 121);
    EXPECT_EQ(keys[3], 110);
    // find is true when the value is NOT there.
    EXPECT_FALSE(keys.find(78));
    EXPECT_FALSE(keys.find(110));
    EXPECT_TRUE(keys.find(27));
}

TEST(KWArrayTest, EmptyTextAndHighBytes) {
    KWArray<int> none("");
    EXPECT_EQ(none.length(), 0);
    EXPECT_TRUE(none.find(0));
    EXPECT_TRUE(none.find(89));
    // Bytes are widened as unsigned. Taken as signed char they would become -128 and -1.
    KWArray<int> high("\x80\xFF");
    EXPECT_EQ(high[0], 128);
    EXPECT_EQ(high[1], 255);
}

TEST(KWArrayTest, IndexIsChecked) {
    KWArray<int> keys("abc");
    EXPECT_EQ(keys[2], 'c');
    // The nearest bad values on either side: the valid indexes are 0 to 2.
    for (int bad : {-1, 3}) {
        try {
            keys[bad];
            ADD_FAILURE() << bad;
        } catch (BaseError& e) {
            EXPECT_STREQ(e.message, "KWArray: range error");
        }
    }
    EXPECT_EQ(keys.length(), 3);
    KWArray<int> empty;
    EXPECT_THROW(empty[0], BaseError);
}

TEST(KWArrayTest, CopyFromStopsAtTheShorterOfTheTwo) {
    const int five[] = {1, 2, 3, 4, 5};
    KWArray<int> a(five, 3);
    const int more[] = {7, 8, 9, 10};
    // Room for three, four offered: 10 is dropped and the array does not grow.
    a.copyFrom(more, 4);
    EXPECT_EQ(a.length(), 3);
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(a[2], 9);
    const int one[] = {42};
    // One item offered: just a[0] changes, and 8 and 9 stay from the copy before.
    a.copyFrom(one, 1);
    EXPECT_EQ(a[0], 42);
    EXPECT_EQ(a[1], 8);
    EXPECT_EQ(a[2], 9);
}

TEST(KWArrayTest, AppendGrowsByOne) {
    KWArray<int> a;
    a.append(5);
    ASSERT_EQ(a.length(), 1);
    EXPECT_EQ(a[0], 5);
    const int three[] = {1, 2, 3};
    KWArray<int> b(three, 3);
    // Growing must carry the three old items over before 4 goes in at index 3.
    b.append(4);
    ASSERT_EQ(b.length(), 4);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(b[2], 3);
    EXPECT_EQ(b[3], 4);
}

TEST(KWArrayTest, CopiesNeverShareItems) {
    KWArray<int> a("ab");
    KWArray<int> b(a);
    b[0] = 1;
    EXPECT_EQ(a[0], 'a');
    // Different storage also means that each destructor frees its own block.
    EXPECT_NE(a.data(), b.data());
    KWArray<int> c;
    c = a;
    c[1] = 2;
    EXPECT_EQ(a[1], 'b');
    c = c;  // self-assignment keeps the items
    EXPECT_EQ(c[0], 'a');
}
