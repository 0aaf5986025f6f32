// The walk's filter of a listing's names: never "no" for a name it holds, and "maybe" for few
// of the names it lacks, at every size a listing has.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sorter/pendingarea.h"

namespace {

std::string dosName(const char* prefix, int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%06d.ZIP", prefix, n);
    return text;
}

TEST(NameFilter, HoldsEveryNameAddedAndFewOthers) {
    for (int count : {0, 1, 40, 4000, 100000}) {
        NameFilter filter(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) filter.add(dosName("F", i));
        for (int i = 0; i < count; ++i) ASSERT_TRUE(filter.mayHave(dosName("F", i))) << count << " " << i;
        int maybe = 0;
        const int others = 20000;
        for (int i = 0; i < others; ++i) maybe += filter.mayHave(dosName("N", i)) ? 1 : 0;
        EXPECT_LT(maybe, others / 50) << count << " names";  // under 2%
    }
}

TEST(NameFilter, AResetFilterHoldsNothingOfBefore) {
    NameFilter filter(100);
    for (int i = 0; i < 100; ++i) filter.add(dosName("F", i));
    filter.reset(100);
    int maybe = 0;
    for (int i = 0; i < 100; ++i) maybe += filter.mayHave(dosName("F", i)) ? 1 : 0;
    EXPECT_EQ(maybe, 0);
}

}  // namespace
