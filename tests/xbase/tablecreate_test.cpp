// Tables created through the engine: the layout written, safe create, the refusals that the
// open and both creates share, bad field definitions, the names' extension and letter case, and
// the production-index flag read.
#include <string>

#include "tests/xbase/support.h"

namespace {

// Checks the empty table first through the open handle, then, once it is closed, as raw bytes on
// the drive, so both the engine's view and the stored layout are pinned.
TEST_F(Tables, CreateWritesFoxProLayoutAndOpensEmpty) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d4fileName(d), dos("LIST.DBF").c_str());
    EXPECT_EQ(d4recCount(d), 0);
    EXPECT_EQ(d4top(d), r4eof);
    EXPECT_TRUE(d4eof(d));
    // With no records the position at end of file is record 1, one past the count of 0.
    EXPECT_EQ(d4recNo(d), 1);
    // The leading 1 is the deletion flag byte in front of the fields, which gives 106 in all.
    EXPECT_EQ(d4recWidth(d), 1u + 2 + 12 + 4 + 8 + 76 + 3);
    EXPECT_EQ(d4numFields(d), 6);
    ASSERT_EQ(d4close(d), 0);

    std::string bytes = drive.read("LIST.DBF");
    // A 32-byte header, six 32-byte field descriptors, the 0x0D that ends them and the closing
    // 0x1A: 226 bytes with no records.
    ASSERT_EQ(bytes.size(), 32u + 6 * 32 + 1 + 1);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x03);
    EXPECT_EQ(bytes[29], 0x01);                         // code page 437
    EXPECT_EQ(bytes[32 + 6 * 32], 0x0D);
    EXPECT_EQ(bytes.back(), 0x1A);
    EXPECT_EQ(bytes.substr(32, 9), "ENTRYTYPE");
    EXPECT_EQ(bytes[32 + 11], 'N');
    // Byte 12 of the second descriptor, file offset 76: the flag byte and the two bytes of
    // ENTRYTYPE come first.
    EXPECT_EQ(bytes[32 + 32 + 12], 3);                  // DOSNAME starts at byte 3 of the record
}

TEST_F(Tables, CreateReplacesOnlyWhenSafetyIsOff) {
    DATA4* d = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    // This one record tells the old table from its replacement, whose count must be 0.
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
    // Stays open to the end of the test: it is the layout source for d4createLike, and its file
    // keeps the name LIST taken.
    DATA4* model = d4create(&code, dos("LIST").c_str(), listingFields(), nullptr);
    ASSERT_NE(model, nullptr);
    // The lambdas capture nothing, so they convert to plain function pointers; the environment and
    // the model therefore come in as parameters.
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
        // Captured text accumulates, so without this the first d4createLike report would also
        // satisfy the check for the second.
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
    // Safety is already off here, so it is the absent directory that makes this create fail.
    EXPECT_EQ(d4create(&code, dos("NODIR\\LIST").c_str(), listingFields(), nullptr), nullptr);
    EXPECT_EQ(code.errorCode, r4noCreate);
    EXPECT_TRUE(reports.text().empty());
    EXPECT_EQ(d4close(model), 0);
}

TEST_F(Tables, BadDefinitionsAreRefused) {
    // Each case breaks one rule. In the last length case, width 4 with 3 decimals leaves no digit
    // before the point: 4 - 3 - 1 = 0.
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
        // The null name ends the list; the empty name in the first case is a field to be refused,
        // not an end mark.
        FIELD4INFO fields[] = {c.field, {nullptr, 0, 0, 0}};
        EXPECT_EQ(d4create(&code, dos("BAD").c_str(), fields, nullptr), nullptr) << c.field.name;
        EXPECT_EQ(code.errorCode, c.error) << c.field.name;
        error4set(&code, 0);
    }
    // Field names that differ only in letter case count as duplicates.
    FIELD4INFO twice[] = {{"A", 'C', 1, 0}, {"a", 'C', 1, 0}, {nullptr, 0, 0, 0}};
    EXPECT_EQ(d4create(&code, dos("BAD").c_str(), twice, nullptr), nullptr);
    // Every create above used the name BAD, so this shows that no refusal left a file behind.
    EXPECT_FALSE(drive.exists("BAD.DBF"));
}

// The dot in the directory name must not pass for an extension: plain still gets .DBF.
TEST_F(Tables, ExtensionAndCaseOfNames) {
    drive.makeDir("Sub.Dir");
    DATA4* d = d4create(&code, dos("Sub.Dir\\plain").c_str(), listingFields(), nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4close(d), 0);
    EXPECT_TRUE(drive.exists("Sub.Dir/plain.DBF"));
    d = d4open(&code, dos("SUB.DIR\\PLAIN").c_str());
    ASSERT_NE(d, nullptr);
    // The lookup ignores letter case and takes the name with its extension, though the open was
    // given none.
    EXPECT_EQ(code4openedFile(&code, dos("sub.dir\\plain.dbf").c_str()), d);
    EXPECT_EQ(code4openedFile(&code, dos("sub.dir\\other").c_str()), nullptr);
    EXPECT_EQ(d4close(d), 0);
}

TEST_F(Tables, ProductionIndexFlagIsRead) {
    DATA4* d = d4create(&code, dos("IDX").c_str(), listingFields(), nullptr);
    EXPECT_EQ(d4productionIndex(d), 0);
    EXPECT_EQ(d4close(d), 0);
    std::string bytes = drive.read("IDX.DBF");
    // Byte 28 of the header holds the flag. It is set by hand in the closed file, and no index
    // file is made, yet the open succeeds.
    bytes[28] = 0x01;
    drive.write("IDX.DBF", bytes);
    d = d4open(&code, dos("IDX").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4productionIndex(d), 1);
    EXPECT_EQ(d4close(d), 0);
}

}  // namespace
