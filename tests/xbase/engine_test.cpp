// Tables through the engine: create, open, navigation, record buffer, append, delete, pack,
// field lookup, the error code, memo fields and the sort work area.
#include <cstring>
#include <fstream>

#include "host/runtime/faultinjection.h"
#include "tests/xbase/support.h"

namespace {

class Tables : public EngineTest {};

TEST_F(Tables, CreateWritesFoxProLayoutAndOpensEmpty) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d4fileName(d), dos("LIST.DBF").c_str());
    EXPECT_EQ(d4recCount(d), 0);
    EXPECT_EQ(d4top(d), r4eof);
    EXPECT_TRUE(d4eof(d));
    EXPECT_EQ(d4recNo(d), 1);
    EXPECT_EQ(d4recWidth(d), 1u + 2 + 12 + 4 + 8 + 76 + 3);
    EXPECT_EQ(d4numFields(d), 6);
    ASSERT_EQ(d4close(d), 0);

    std::string bytes = drive.read("LIST.DBF");
    ASSERT_EQ(bytes.size(), 32u + 6 * 32 + 1 + 1);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x03);
    EXPECT_EQ(bytes[29], 0x01);                         // code page 437
    EXPECT_EQ(bytes[32 + 6 * 32], 0x0D);
    EXPECT_EQ(bytes.back(), 0x1A);
    EXPECT_EQ(bytes.substr(32, 9), "ENTRYTYPE");
    EXPECT_EQ(bytes[32 + 11], 'N');
    EXPECT_EQ(bytes[32 + 32 + 12], 3);                  // DOSNAME starts at byte 3 of the record
}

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

TEST_F(Tables, AppendNavigateAndReopen) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    ASSERT_NE(d, nullptr);
    for (const char* n : {"A.ZIP", "B.ZIP", "C.ZIP"}) appendEntry(d, n);
    EXPECT_EQ(d4recNo(d), 3);
    EXPECT_EQ(d4recCount(d), 3);
    ASSERT_EQ(d4close(d), 0);

    d = d4open(&code, dos("list").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(names(d), (std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP"}));
    EXPECT_EQ(d4recNo(d), 4);   // past the end: record count + 1
    EXPECT_EQ(d4top(d), 0);
    EXPECT_EQ(d4skip(d, -1), r4bof);
    EXPECT_TRUE(d4bof(d));
    EXPECT_EQ(d4recNo(d), 1);
    EXPECT_EQ(d4skip(d, 5), r4eof);
    EXPECT_EQ(d4recNo(d), 4);
    EXPECT_EQ(d4skip(d, -1), 0);
    EXPECT_EQ(d4recNo(d), 3);
    EXPECT_EQ(d4go(d, 2), 0);
    EXPECT_EQ(std::string(f4ptr(d4field(d, "DOSNAME")), 5), "B.ZIP");
    EXPECT_EQ(d4go(d, 9), r4entry);
    EXPECT_EQ(d4recNo(d), 2);
    EXPECT_EQ(d4bottom(d), 0);
    EXPECT_EQ(d4recNo(d), 3);
    EXPECT_EQ(d4close(d), 0);
    std::string bytes = drive.read("LIST.DBF");
    EXPECT_EQ(bytes.size(), 32u + 6 * 32 + 1 + 3 * 106 + 1);
    EXPECT_EQ(bytes.back(), 0x1A);
}

TEST_F(Tables, ChangedRecordIsWrittenWhenLeftFlushedOrClosed) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    for (const char* n : {"A", "B"}) appendEntry(d, n);
    EXPECT_GE(d4top(d), 0);
    Field4 name(d, "DOSNAME");
    name.assignBytes("CHANGED", 7);
    EXPECT_EQ(d4changed(d, -1), 1);
    EXPECT_GE(d4skip(d, 1), 0);   // leaves record 1: written
    EXPECT_EQ(d4changed(d, -1), 0);
    name.assignBytes("FLUSHED", 7);
    EXPECT_EQ(d4flush(d), 0);
    {
        CODE4 other;
        EXPECT_EQ(code4init(&other), 0);
        DATA4* o = d4open(&other, dos("LIST").c_str());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(names(o), (std::vector<std::string>{"CHANGED", "FLUSHED"}));
        EXPECT_EQ(code4initUndo(&other), 0);
    }
    EXPECT_EQ(d4go(d, 1), 0);
    name.assignBytes("CLOSED", 6);
    EXPECT_EQ(d4close(d), 0);
    d = d4open(&code, dos("LIST").c_str());
    EXPECT_EQ(names(d), (std::vector<std::string>{"CLOSED", "FLUSHED"}));
    // A changed flag cleared by hand discards the change.
    EXPECT_GE(d4top(d), 0);
    name.init(d4field(d, "DOSNAME"));
    name.assignBytes("LOST", 4);
    d4changed(d, 0);
    EXPECT_GE(d4skip(d, 1), 0);
    EXPECT_EQ(names(d), (std::vector<std::string>{"CLOSED", "FLUSHED"}));
    EXPECT_EQ(d4close(d), 0);
}

TEST_F(Tables, BlankDeleteRecallAndPack) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    for (const char* n : {"A", "B", "C", "D", "E"}) appendEntry(d, n);
    EXPECT_EQ(d4go(d, 2), 0);
    d4delete(d);
    EXPECT_TRUE(d4deleted(d));
    EXPECT_EQ(d4go(d, 4), 0);
    d4delete(d);
    EXPECT_EQ(d4go(d, 5), 0);
    d4delete(d);
    d4recall(d);
    EXPECT_FALSE(d4deleted(d));
    EXPECT_EQ(names(d), (std::vector<std::string>{"A", "*B", "C", "*D", "E"}));
    ASSERT_EQ(d4pack(d), 0);
    EXPECT_EQ(d4recNo(d), 1);
    EXPECT_EQ(d4recCount(d), 3);
    EXPECT_EQ(names(d), (std::vector<std::string>{"A", "C", "E"}));
    EXPECT_EQ(d4close(d), 0);
    EXPECT_EQ(drive.read("LIST.DBF").size(), 32u + 6 * 32 + 1 + 3 * 106 + 1);

    d = d4open(&code, dos("LIST").c_str());
    EXPECT_EQ(d4go(d, 2), 0);
    d4blank(d);
    EXPECT_EQ(std::string(d4record(d), d4recWidth(d)), std::string(d4recWidth(d), ' '));
    d4delete(d);
    EXPECT_EQ(d4close(d), 0);
    d = d4open(&code, dos("LIST").c_str());
    EXPECT_EQ(names(d), (std::vector<std::string>{"A", "*", "E"}));
    EXPECT_EQ(d4pack(d), 0);
    EXPECT_EQ(names(d), (std::vector<std::string>{"A", "E"}));
    // Packing every record away leaves an empty table at its end.
    for (int step = d4top(d); step == 0; step = d4skip(d, 1)) d4delete(d);
    EXPECT_EQ(d4pack(d), 0);
    EXPECT_EQ(d4recCount(d), 0);
    EXPECT_TRUE(d4eof(d));
    EXPECT_EQ(d4close(d), 0);
}

TEST_F(Tables, AppendStartKeepsTheBufferAndAppendBlankClearsIt) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    appendEntry(d, "ORIGINAL");
    d4delete(d);
    EXPECT_GE(d4top(d), 0);
    ASSERT_EQ(d4appendStart(d, 0), 0);
    ASSERT_EQ(d4append(d), 0);            // a copy of record 1, deletion flag included
    EXPECT_EQ(d4recNo(d), 2);
    ASSERT_EQ(d4appendBlank(d), 0);
    EXPECT_EQ(d4recNo(d), 3);
    EXPECT_FALSE(d4deleted(d));
    EXPECT_EQ(names(d), (std::vector<std::string>{"*ORIGINAL", "*ORIGINAL", ""}));
    EXPECT_EQ(d4append(d), e4append);     // without d4appendStart
    EXPECT_EQ(d4close(d), e4append);      // the close reports the code that is still set
}

TEST_F(Tables, CreateReplacesOnlyWhenSafetyIsOff) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    appendEntry(d, "A");
    EXPECT_EQ(d4close(d), 0);
    // Safe create (the default) refuses and reports.
    EXPECT_EQ(d4create(&code, dos("LIST").c_str(), listingFields(), nullptr), nullptr);
    EXPECT_EQ(code.errorCode, e4create);
    EXPECT_NE(reports.text().find("Creating File\r\nFile Name:\r\n" + dos("LIST.DBF")), std::string::npos);
    error4set(&code, 0);
    code.safety = 0;
    d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4recCount(d), 0);
    EXPECT_EQ(d4close(d), 0);
}

// The start and the refusals that the open and both creates share.
TEST_F(Tables, MissingArgumentsAndRefusedCreates) {
    DATA4* model = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    ASSERT_NE(model, nullptr);
    struct Call {
        const char* name;
        DATA4* (*call)(CODE4*, DATA4*);
    };
    const Call missing[] = {
        {"d4open", [](CODE4* c, DATA4*) { return d4open(c, nullptr); }},
        {"d4create", [](CODE4* c, DATA4*) { return d4create(c, nullptr, listingFields(), nullptr); }},
        {"d4createLike", [](CODE4* c, DATA4*) { return d4createLike(c, "T:\\NEW", nullptr); }},
        {"d4createLike", [](CODE4* c, DATA4* m) { return d4createLike(c, nullptr, m); }},
    };
    for (const Call& c : missing) {
        SCOPED_TRACE(c.name);
        reports.text().clear();
        EXPECT_EQ(c.call(&code, model), nullptr);
        EXPECT_EQ(code.errorCode, e4parm);
        EXPECT_NE(reports.text().find(c.name), std::string::npos);
        error4set(&code, 0);
    }

    // Without create errors a refused create answers r4noCreate and reports nothing; a
    // copy of a table's layout never takes the model's own name, even without safety.
    reports.text().clear();
    code.errCreate = 0;
    EXPECT_EQ(d4create(&code, dos("LIST").c_str(), listingFields(), nullptr), nullptr);
    EXPECT_EQ(code.errorCode, r4noCreate);
    code.safety = 0;
    EXPECT_EQ(d4createLike(&code, dos("LIST").c_str(), model), nullptr);
    EXPECT_EQ(code.errorCode, r4noCreate);
    EXPECT_EQ(d4create(&code, dos("NODIR\\LIST").c_str(), listingFields(), nullptr), nullptr);
    EXPECT_EQ(code.errorCode, r4noCreate);
    EXPECT_TRUE(reports.text().empty());
    EXPECT_EQ(d4close(model), 0);
}

TEST_F(Tables, BadDefinitionsAreRefused) {
    struct Case {
        FIELD4INFO field;
        int error;
    } cases[] = {
        {{"", 'C', 5, 0}, e4fieldName},        {{"TOOLONGNAME", 'C', 5, 0}, e4fieldName},
        {{"1ST", 'C', 5, 0}, e4fieldName},     {{"NAME", 'C', 0, 0}, e4fieldLen},
        {{"NAME", 'C', 255, 0}, e4fieldLen},   {{"NAME", 'N', 21, 0}, e4fieldLen},
        {{"NAME", 'N', 4, 3}, e4fieldLen},     {{"NAME", 'X', 4, 0}, e4fieldType},
    };
    for (const Case& c : cases) {
        FIELD4INFO fields[] = {c.field, {nullptr, 0, 0, 0}};
        EXPECT_EQ(d4create(&code, dos("BAD").c_str(), fields, nullptr), nullptr) << c.field.name;
        EXPECT_EQ(code.errorCode, c.error) << c.field.name;
        error4set(&code, 0);
    }
    FIELD4INFO twice[] = {{"A", 'C', 1, 0}, {"a", 'C', 1, 0}, {nullptr, 0, 0, 0}};
    EXPECT_EQ(d4create(&code, dos("BAD").c_str(), twice, nullptr), nullptr);
    EXPECT_FALSE(drive.exists("BAD.DBF"));
}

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

TEST_F(Tables, CloseAllOnShutdownWritesChanges) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    appendEntry(d, "A");
    Field4(d, "DOSNAME").assignBytes("LAST", 4);
    EXPECT_EQ(code4close(&code), 0);
    EXPECT_EQ(code4firstData(&code), nullptr);
    d = d4open(&code, dos("LIST").c_str());
    EXPECT_EQ(names(d), (std::vector<std::string>{"LAST"}));
}

TEST_F(Tables, ExtensionAndCaseOfNames) {
    drive.makeDir("Sub.Dir");
    DATA4* d = d4create(&code, dos("Sub.Dir\\plain").c_str(), listingFields(), nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4close(d), 0);
    EXPECT_TRUE(drive.exists("Sub.Dir/plain.DBF"));
    d = d4open(&code, dos("SUB.DIR\\PLAIN").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(code4openedFile(&code, dos("sub.dir\\plain.dbf").c_str()), d);
    EXPECT_EQ(code4openedFile(&code, dos("sub.dir\\other").c_str()), nullptr);
    EXPECT_EQ(d4close(d), 0);
}

TEST_F(Tables, ProductionIndexFlagIsRead) {
    DATA4* d = d4create(&code, dos("IDX").c_str(), listingFields(), nullptr);
    EXPECT_EQ(d4productionIndex(d), 0);
    EXPECT_EQ(d4close(d), 0);
    std::string bytes = drive.read("IDX.DBF");
    bytes[28] = 0x01;
    drive.write("IDX.DBF", bytes);
    d = d4open(&code, dos("IDX").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4productionIndex(d), 1);
    EXPECT_EQ(d4close(d), 0);
}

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

namespace {

class Durability : public EngineTest {};

TEST_F(Durability, SyncRefusesATableThatAFailedWriteLeftBehind) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    appendEntry(d, "A");
    appendEntry(d, "B");
    EXPECT_EQ(d4sync(d), 0);
    EXPECT_GE(d4top(d), 0);
    d4delete(d);
    sysio::armFault(1);   // the record's write fails
    EXPECT_EQ(d4skip(d, 1), e4write);
    sysio::disarmFault();
    EXPECT_NE(reports.text().find("Writing File\r\nFile Name:\r\n" + dos("LIST.DBF")), std::string::npos);
    EXPECT_EQ(d4sync(d), e4write);
    EXPECT_EQ(d4close(d), e4write);
}

}  // namespace

namespace {

class Appends : public EngineTest {};

TEST_F(Appends, LeavingAnUnfinishedAppendDropsItAndKeepsTheCurrentRecord) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    appendEntry(d, "A");
    appendEntry(d, "B");
    EXPECT_GE(d4top(d), 0);
    ASSERT_EQ(d4appendStart(d, 0), 0);
    Field4(d, "DOSNAME").assignBytes("NEVER", 5);
    EXPECT_EQ(d4flush(d), 0);
    EXPECT_EQ(std::string(f4ptr(d4field(d, "DOSNAME")), 1), "A");
    ASSERT_EQ(d4appendStart(d, 0), 0);
    Field4(d, "DOSNAME").assignBytes("NEVER", 5);
    EXPECT_EQ(d4close(d), 0);
    d = d4open(&code, dos("LIST").c_str());
    EXPECT_EQ(names(d), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(d4close(d), 0);
}

}  // namespace

namespace {

class SharedTables : public EngineTest {
protected:
    long headerCount(const std::string& file) {
        std::string bytes = drive.read(file);
        if (bytes.size() < 8) return -1;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
        return long(p[4] | (p[5] << 8) | (p[6] << 16) | (uint32_t(p[7]) << 24));
    }
};

// A handle that rewrites one of its records must not write back the record count it read
// earlier: records that another handle (or process) appended meanwhile would drop out of
// the table for every reader.
TEST_F(SharedTables, RewritingARecordKeepsRecordsAppendedElsewhere) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    appendEntry(d, "A");
    EXPECT_EQ(d4close(d), 0);
    for (bool viaClose : {false, true}) {
        SCOPED_TRACE(viaClose ? "close" : "flush");
        DATA4* mine = d4open(&code, dos("LIST").c_str());
        ASSERT_NE(mine, nullptr);
        EXPECT_GE(d4top(mine), 0);
        const long before = d4recCount(mine);
        CODE4 other;
        EXPECT_EQ(code4init(&other), 0);
        DATA4* theirs = d4open(&other, dos("LIST").c_str());
        ASSERT_NE(theirs, nullptr);
        appendEntry(theirs, "APPENDED");
        EXPECT_EQ(d4close(theirs), 0);
        EXPECT_EQ(code4initUndo(&other), 0);
        ASSERT_EQ(headerCount("LIST.DBF"), before + 1);

        Field4(mine, "DOSNAME").assignBytes("CHANGED", 7);
        EXPECT_EQ(viaClose ? d4close(mine) : d4flush(mine), 0);
        EXPECT_EQ(headerCount("LIST.DBF"), before + 1);
        if (!viaClose) {
            EXPECT_EQ(d4close(mine), 0);
        }
    }
    d = d4open(&code, dos("LIST").c_str());
    EXPECT_EQ(names(d), (std::vector<std::string>{"CHANGED", "APPENDED", "APPENDED"}));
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
