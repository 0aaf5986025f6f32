// Memo fields in FoxPro memo files: texts written, read back, kept in place or moved to the
// end, and a memo header whose next free block lies past the file's end.
#include <string>
#include <vector>

#include "tests/xbase/support.h"

namespace {

TEST_F(Tables, MemoFieldsInFptFiles) {
    const FIELD4INFO fields[] = {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}, {nullptr, 0, 0, 0}};
    DATA4* d = d4create(&code, dos("MEMO").c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4version(d), 0xF5);
    EXPECT_TRUE(drive.exists("MEMO.FPT"));
    Field4memo note(d, "NOTE");
    const std::string longText(300, 'x');
    for (const std::string& text : {std::string("first"), std::string(), longText}) {
        EXPECT_EQ(d4appendBlank(d), 0);
        EXPECT_EQ(f4memoAssign(note.handle(), text.data(), static_cast<unsigned>(text.size())), 0);
    }
    EXPECT_EQ(d4close(d), 0);
    d = d4open(&code, dos("MEMO").c_str());
    note.init(d4field(d, "NOTE"));
    std::vector<std::string> texts;
    for (int step = d4top(d); step == 0; step = d4skip(d, 1)) texts.emplace_back(note.data(), note.length());
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "", longText}));
    // A text that still fits its blocks stays in place; a longer one moves to the end.
    EXPECT_EQ(d4go(d, 1), 0);
    std::string block(f4ptr(note.handle()), 10);
    EXPECT_EQ(f4memoAssign(note.handle(), "short", 5), 0);
    EXPECT_EQ(d4go(d, 3), 0);
    EXPECT_EQ(d4go(d, 1), 0);
    EXPECT_EQ(std::string(f4ptr(note.handle()), 10), block);
    EXPECT_STREQ(note.rawText(), "short");
    const std::string longer(200, 'y');
    EXPECT_EQ(f4memoAssign(note.handle(), longer.data(), static_cast<unsigned>(longer.size())), 0);
    EXPECT_EQ(d4close(d), 0);
    d = d4open(&code, dos("MEMO").c_str());
    note.init(d4field(d, "NOTE"));
    EXPECT_EQ(d4go(d, 1), 0);
    EXPECT_EQ(std::string(note.data(), note.length()), longer);
    EXPECT_EQ(d4go(d, 3), 0);
    EXPECT_EQ(std::string(note.data(), note.length()), longText);
    EXPECT_EQ(d4close(d), 0);
}

}  // namespace

namespace {

class MemoHeader : public EngineTest {};

// A memo file whose header names a next free block far beyond its end gets new memos at its
// end, not gigabytes further on.
TEST_F(MemoHeader, NextFreeBlockPastTheEndIsNotBelieved) {
    const FIELD4INFO fields[] = {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}, {nullptr, 0, 0, 0}};
    DATA4* d = d4create(&code, dos("MEMO").c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4appendBlank(d), 0);
    EXPECT_EQ(f4memoAssign(d4field(d, "NOTE"), "first", 5), 0);
    EXPECT_EQ(d4appendBlank(d), 0);
    EXPECT_EQ(d4close(d), 0);
    std::string memo = drive.read("MEMO.FPT");
    const size_t size = memo.size();
    memo[0] = char(0x00);
    memo[1] = char(0xFF);
    memo[2] = char(0xFF);
    memo[3] = char(0xFF);   // next free block 0x00FFFFFF: a gigabyte on
    drive.write("MEMO.FPT", memo);
    d = d4open(&code, dos("MEMO").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4go(d, 2), 0);
    EXPECT_EQ(f4memoAssign(d4field(d, "NOTE"), "second", 6), 0);
    EXPECT_EQ(d4close(d), 0);
    EXPECT_LE(drive.read("MEMO.FPT").size(), size + 128);
    d = d4open(&code, dos("MEMO").c_str());
    FIELD4* note = d4field(d, "NOTE");
    std::vector<std::string> texts;
    for (int step = d4top(d); step == 0; step = d4skip(d, 1)) texts.emplace_back(f4memoPtr(note), f4memoLen(note));
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(d4close(d), 0);
}

}  // namespace
