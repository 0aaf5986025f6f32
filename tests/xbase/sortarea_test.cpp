// The sort work area: entries given back in ascending key order, equal keys in the order put,
// with a compare of the caller's.
#include <cstring>
#include <string>
#include <vector>

#include "tests/xbase/support.h"

namespace {

TEST(SortWorkArea, StableAscendingWithOptionalCompare) {
    CODE4 code;
    EXPECT_EQ(code4init(&code), 0);
    SORT4 sort;
    ASSERT_EQ(sort4init(&sort, &code, 2, 3), 0);
    const char* entries[][2] = {{"BB", "b1 "}, {"AA", "a1 "}, {"BB", "b2 "}, {"\xC9Z", "hi "}, {"AA", "a2 "}};
    for (long i = 0; i < 5; ++i) ASSERT_EQ(sort4put(&sort, i + 1, entries[i][0], entries[i][1]), 0);
    ASSERT_EQ(sort4getInit(&sort), 0);
    std::vector<std::string> got;
    long recNo;
    void* key;
    void* other;
    while (sort4get(&sort, &recNo, &key, &other) == 0)
        got.push_back(std::to_string(recNo) + std::string(static_cast<char*>(other), 3));
    // Unsigned bytes: 0xC9 sorts after the letters.
    EXPECT_EQ(got, (std::vector<std::string>{"2a1 ", "5a2 ", "1b1 ", "3b2 ", "4hi "}));
    EXPECT_EQ(sort4free(&sort), 0);

    ASSERT_EQ(sort4init(&sort, &code, 2, 0), 0);
    sort4assignCmp(&sort, [](const void* a, const void* b, size_t n) { return -std::memcmp(a, b, n); });
    for (long i = 0; i < 5; ++i) EXPECT_EQ(sort4put(&sort, i + 1, entries[i][0], nullptr), 0);
    EXPECT_EQ(sort4getInit(&sort), 0);
    got.clear();
    while (sort4get(&sort, &recNo, &key, nullptr) == 0) got.push_back(std::to_string(recNo));
    EXPECT_EQ(got, (std::vector<std::string>{"4", "1", "3", "2", "5"}));
    EXPECT_EQ(sort4free(&sort), 0);
    EXPECT_EQ(code4initUndo(&code), 0);
}

}  // namespace
