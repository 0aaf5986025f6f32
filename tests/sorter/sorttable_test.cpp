// The sort table in memory: its stable sort gives the order of one stable sort of all the
// keys, whichever part of the table is in order already, with the byte order or a compare
// function, and a field it does not have is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/baseerror.h"
#include "sorter/sorttable.h"

namespace {

SortEntry entry(const std::string& name, std::uint32_t record) {
    SortEntry e;
    std::memcpy(e.entryType, " 1", 2);
    std::memset(e.dosName, ' ', sizeof e.dosName);
    std::memcpy(e.dosName, name.data(), std::min(name.size(), sizeof e.dosName));
    std::memcpy(e.date, "20260105", 8);
    e.recNum = record;
    return e;
}

// Ignores letter case, so that names of different bytes count as equal keys.
int caseBlind(const void* a, const void* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int x = std::toupper(static_cast<const unsigned char*>(a)[i]);
        int y = std::toupper(static_cast<const unsigned char*>(b)[i]);
        if (x != y) return x - y;
    }
    return 0;
}

TEST(SortTableTest, TheOrderOfOneStableSortWhateverIsInOrderAlready) {
    std::mt19937 random(7);
    // Bytes from 0x80 on among them, and names that share their first eight bytes, so that
    // the last four bytes of a name decide too.
    const char letters[] = "AaBb.Z1\xE9\x80";
    auto randomName = [&] {
        std::string name = random() % 2 ? "LONGNAME" : "";
        for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n; ++i) name += letters[random() % 9];
        return name.substr(0, 12);
    };
    struct Shape {
        const char* label;
        size_t ordered;  // entries in order at the start
        size_t count;
    } shapes[] = {{"all in order", 300, 300}, {"in order, new ones at the end", 280, 300}, {"no order", 0, 300},
                  {"one", 1, 1}, {"none", 0, 0}};
    for (SortCompare compare : {static_cast<SortCompare>(nullptr), &caseBlind}) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(shape.label) + (compare ? ", case-blind" : ", bytes"));
            auto less = [&](const SortEntry& a, const SortEntry& b) {
                return (compare ? compare(a.dosName, b.dosName, 12) : std::memcmp(a.dosName, b.dosName, 12)) < 0;
            };
            std::vector<SortEntry> entries;
            for (size_t i = 0; i < shape.count; ++i) entries.push_back(entry(randomName(), 0));
            std::stable_sort(entries.begin(), entries.begin() + static_cast<long>(shape.ordered), less);
            for (size_t i = 0; i < entries.size(); ++i) entries[i].recNum = static_cast<std::uint32_t>(i + 1);
            SortTable table;
            for (const SortEntry& e : entries) table.add(e);
            std::vector<SortEntry> expected = entries;
            std::stable_sort(expected.begin(), expected.end(), less);
            table.sort("DOSNAME", compare);
            ASSERT_EQ(table.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(table.at(i).recNum, expected[i].recNum) << i;
        }
    }
}

TEST(SortTableTest, TheRecordAfterEachEntryAndTheFieldsItKnows) {
    SortTable table;
    table.add(entry("B.ZIP", 3));
    table.add(entry("A.ZIP", 5));
    table.add(entry("C.ZIP", 9));
    table.sort("dosname", nullptr);
    EXPECT_EQ(table.firstEntryRecord(), 3);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at(0).recNum, 5u);
    EXPECT_EQ(table.nextEntryRecord(0), 9);   // A.ZIP runs up to C.ZIP's record
    EXPECT_EQ(table.nextEntryRecord(1), 5);   // B.ZIP up to A.ZIP's
    EXPECT_EQ(table.nextEntryRecord(2), 0);   // C.ZIP to the end
    // Record numbers and types give the record order.
    for (const char* field : {"RECNUM", "ENTRYTYPE"}) {
        table.sort(field, nullptr);
        EXPECT_EQ(table.at(0).recNum, 3u) << field;
        EXPECT_EQ(table.at(2).recNum, 9u) << field;
    }
    try {
        table.sort("SIZE", nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.message), "SIZE: Invalid Field.");
    }
}

}  // namespace
