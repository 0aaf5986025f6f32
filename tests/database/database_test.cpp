// The environment and Database: names, create, open, close, find, sort, insertBlank,
// deleteRecord, copyStructure and their errors.
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "host/runtime/faultinjection.h"
#include "tests/database/support.h"

namespace {

// The second init call must leave the settings of the first in place. The default environment is
// then swapped to show that a Database built without one takes whichever is set at that moment.
TEST(Environment, GlobalEnvironmentHasTheProgramsSettings) {
    initDatabaseEnvironment();
    initDatabaseEnvironment();   // once only
    EXPECT_EQ(getDatabaseEnvironment(), &databaseEnvironment);
    EXPECT_EQ(databaseEnvironment.errOpen, 0);
    EXPECT_EQ(databaseEnvironment.safety, 0);
    EXPECT_EQ(databaseEnvironment.errCreate, 1);
    EXPECT_EQ(databaseEnvironment.errFieldName, 1);
    EXPECT_EQ(databaseEnvironment.errOff, 0);
    EXPECT_EQ(databaseEnvironment.lockAttempts, -1);
    EXPECT_EQ(databaseEnvironment.accessMode, OPEN4DENY_NONE);
    EXPECT_EQ(databaseEnvironment.autoOpen, 1);
    EXPECT_EQ(databaseEnvironment.errorCode, 0);
    Database t;
    EXPECT_EQ(t.environment, &databaseEnvironment);
    DatabaseEnvironment other;
    setDatabaseEnvironment(&other);
    EXPECT_EQ(Database().environment, &other);
    // The default must go back before other leaves scope, or a later Database built without an
    // environment would point at a destroyed object.
    setDatabaseEnvironment(&databaseEnvironment);
}

class Tables : public TableTest {};

// The rule behind the cases: the name ends at its first blank, and ".DBF" is added when it holds
// no '.'. So " LEADING" is cut to nothing and becomes ".DBF", while "A.DBF B" becomes "A.DBF".
TEST_F(Tables, SetName) {
    struct {
        const char* given;
        const char* name;
    } cases[] = {
        {"KW000001", "KW000001.DBF"},
        {"KW000001.$$$", "KW000001.$$$"},
        {"C:\\BBS.OLD\\CTL\\_TNAMES", "C:\\BBS.OLD\\CTL\\_TNAMES"},   // a '.' anywhere stops the extension
        {"CTL\\_GSET trailing words", "CTL\\_GSET.DBF"},
        {"A.DBF B", "A.DBF"},
        {"", ".DBF"},
        {" LEADING", ".DBF"},
    };
    for (const auto& c : cases) {
        Database t(c.given, &env);
        EXPECT_EQ(std::string(t.name.data()), c.name) << c.given;
    }
    // Giving no name differs from giving an empty one: name stays empty instead of becoming
    // ".DBF", and open refuses it with an Error of its own.
    Database unnamed(&env);
    EXPECT_EQ(unnamed.name.length(), 0u);
    EXPECT_EQ(errorOf([&] { unnamed.open(); }), "Attempt to open a database without initializing filename.");
}

TEST_F(Tables, OpenMissingThenExisting) {
    Database missing(dos("MISSING").c_str(), &env);
    EXPECT_EQ(errorOf([&] { missing.open(); }), dos("MISSING.DBF") + " cannot be opened.");
    EXPECT_EQ(missing.handle, nullptr);
    EXPECT_TRUE(captured().empty());   // no engine report for a failed open
    makeListing("LIST", {"A", "B"});
    Database t(dos("LIST").c_str(), &env);
    EXPECT_EQ(errorOf([&] { t.open(); }), "");
    ASSERT_NE(t.handle, nullptr);
    // Moves off record 1 to record 2, so that the record number after the second open shows that
    // it really went back.
    EXPECT_GE(d4skip(t.handle, 1), 0);
    t.open();   // already open: back to the first record
    EXPECT_EQ(d4recNo(t.handle), 1);
    t.close();
    EXPECT_EQ(t.handle, nullptr);
    t.close();  // closing a closed table does nothing
}

TEST_F(Tables, ADamagedFileIsReportedThenCannotBeOpened) {
    makeListing("GOOD", {"A"});
    // 40 bytes hold the 32-byte DBF file header and only the first 8 bytes of the first field
    // descriptor, so the file exists but its structure cannot be read.
    drive.write("BAD.DBF", drive.read("GOOD.DBF").substr(0, 40));
    Database bad(dos("BAD").c_str(), &env);
    EXPECT_EQ(errorOf([&] { bad.open(); }), dos("BAD.DBF") + " cannot be opened.");
    EXPECT_EQ(captured(), "\r\n\r\nError Number  -200\r\nFile is not a Data File\r\nFile Name:\r\n" +
                              dos("BAD.DBF") + "\r\nPress a key ...");
    EXPECT_EQ(bad.handle, nullptr);
    // The report leaves the error code negative: a sound table cannot be opened either.
    Database good(dos("GOOD").c_str(), &env);
    EXPECT_EQ(errorOf([&] { good.open(); }), dos("GOOD.DBF") + " cannot be opened.");
}

TEST_F(Tables, CreateAndItsErrors) {
    Database t(dos("NEW").c_str(), &env);
    EXPECT_EQ(errorOf([&] { t.create(); }), "No database structure has been created.");
    // Puts a table with two records in the way, so that the record count of 0 after create shows
    // that the old content is gone.
    makeListing("NEW", {"A", "B"});
    // Creating over an existing file replaces it; the new table is open and empty.
    t.addField("NAME", 'C', 8, 0);
    // The length 0 and the 3 decimals given here do not count for a date field: it comes out 8
    // bytes wide, as checked below.
    t.addField("WHEN", 'D', 0, 3);
    t.create();
    ASSERT_NE(t.handle, nullptr);
    // A successful create uses up the pending definitions, which is why t.create() further down
    // fails for want of a structure until addField is called again.
    EXPECT_EQ(t.fieldDefinitions, nullptr);
    EXPECT_EQ(d4recCount(t.handle), 0);
    EXPECT_EQ(d4numFields(t.handle), 2);
    EXPECT_EQ(f4len(d4field(t.handle, "WHEN")), 8u);
    t.close();

    // A missing directory: the engine's report and key wait, then the Error; the
    // definitions stay pending, and from then on every open, create and close fails.
    makeListing("KEEP", {"A"});
    // Opened while the environment is still sound, so that closing a table after the engine's
    // error can be tested too.
    Database open(dos("KEEP").c_str(), &env);
    open.open();
    Database bad(dos("NODIR\\NEW").c_str(), &env);
    bad.addField("NAME", 'C', 8, 0);
    EXPECT_EQ(errorOf([&] { bad.create(); }), dos("NODIR\\NEW.DBF") + " cannot be created.");
    EXPECT_EQ(captured(), "\r\n\r\nError Number   -20\r\nCreating File\r\nFile Name:\r\n" + dos("NODIR\\NEW.DBF") +
                              "\r\nPress a key ...");
    EXPECT_EQ(bad.handle, nullptr);
    EXPECT_NE(bad.fieldDefinitions, nullptr);
    Database again(dos("KEEP").c_str(), &env);
    EXPECT_EQ(errorOf([&] { again.open(); }), dos("KEEP.DBF") + " cannot be opened.");
    // The check for pending definitions comes before the engine is asked, so this message appears
    // even though the environment already holds an error.
    EXPECT_EQ(errorOf([&] { t.create(); }), "No database structure has been created.");
    t.addField("NAME", 'C', 8, 0);
    EXPECT_EQ(errorOf([&] { t.create(); }), dos("NEW.DBF") + " cannot be created.");
    EXPECT_EQ(errorOf([&] { open.close(); }), dos("KEEP.DBF") + " cannot be closed.");
    // The handle is cleared even when the close fails, so the next open is a real open, which the
    // kept error makes fail, and not just a return to the first record.
    EXPECT_EQ(open.handle, nullptr);
    EXPECT_EQ(errorOf([&] { open.open(); }), dos("KEEP.DBF") + " cannot be opened.");
}

TEST_F(Tables, FieldAccessorChecks) {
    makeListing("LIST", {"A"});
    Database t(dos("LIST").c_str(), &env);
    EXPECT_EQ(errorOf([&] { t.field("DOSNAME"); }), "Attempt to access invalid database.");
    t.open();
    DataField& a = t.field("DOSNAME");
    DataField& b = t.field("SIZE");
    // field() hands out the same object each time and points it at the field asked for last. The
    // reference a, taken for DOSNAME, therefore names SIZE now; code that needs two fields must
    // finish with one before asking for the other.
    EXPECT_EQ(&a, &b);
    EXPECT_STREQ(a.name(), "SIZE");
    EXPECT_EQ(errorOf([&] { t.field("dosnamex"); }), "dosnamex: Invalid Field.");
    EXPECT_EQ(captured(), "\r\n\r\nError Number  -210\r\nUnrecognized Field Name\r\ndosnamex\r\nPress a key ...");
    EXPECT_EQ(env.errorCode, e4fieldName);
    // The unknown field name left its code in the environment, and that alone makes the close
    // fail.
    EXPECT_EQ(errorOf([&] { t.close(); }), dos("LIST.DBF") + " cannot be closed.");
}

TEST_F(Tables, FindSearchesFromTheCurrentRecord) {
    makeListing("LIST", {"ONE.ZIP", "two.zip", "THREE.ZIP", "TWO.ZIP"});
    Database t(dos("LIST").c_str(), &env);
    t.open();
    // find returns false when it has found a record and true when it has reached the end. The
    // comparison is exact by default, so it passes "two.zip" in record 2 and stops at record 4.
    EXPECT_FALSE(t.find("DOSNAME", "TWO.ZIP"));
    EXPECT_EQ(d4recNo(t.handle), 4);
    // Opening an open table only goes back to the first record, which restarts the search.
    t.open();
    EXPECT_FALSE(t.find("DOSNAME", "TWO.ZIP", RWCString::ignoreCase));
    EXPECT_EQ(d4recNo(t.handle), 2);
    EXPECT_FALSE(t.find("DOSNAME", "two.zip"));   // the current record itself is tested first
    EXPECT_EQ(d4recNo(t.handle), 2);
    // From record 2 to record 3, so that ONE.ZIP in record 1 now lies behind the start of the
    // search.
    EXPECT_GE(d4skip(t.handle, 1), 0);
    EXPECT_TRUE(t.find("DOSNAME", "ONE.ZIP"));    // a record before the current one is never found
    EXPECT_TRUE(d4eof(t.handle));
    // A date field is compared as MM/DD/YY.
    t.open();
    EXPECT_EQ(d4go(t.handle, 3), 0);
    t.field("DATE").setText("01/02/95");
    t.open();
    EXPECT_FALSE(t.find("DATE", "01/02/95"));
    EXPECT_EQ(d4recNo(t.handle), 3);
    EXPECT_EQ(errorOf([&] { t.find("NOSUCH", "x"); }), "NOSUCH: Invalid Field.");
    EXPECT_EQ(errorOf([&] { t.close(); }), dos("LIST.DBF") + " cannot be closed.");

    // The failed field lookup above leaves its error in env, where a create would fail, so the
    // rest uses a new environment.
    DatabaseEnvironment fresh;
    Database empty(dos("EMPTY").c_str(), &fresh);
    EXPECT_EQ(errorOf([&] { empty.find("NAME", "x"); }), "Attempt to access invalid database.");
    empty.addField("NAME", 'C', 4, 0);
    EXPECT_EQ(errorOf([&] { empty.create(); }), "");
    // With no records there is nothing to compare, so even an empty value ends as not found.
    EXPECT_TRUE(empty.find("NAME", ""));
    empty.close();
}

TEST_F(Tables, SortIsStableAndRewritesOnlyMovedRecords) {
    makeListing("LIST", {"C", "A", "B", "A", "C"});
    Database t(dos("LIST").c_str(), &env);
    t.open();
    // Equal keys keep their order: mark them apart by their size.
    long size = 1;
    // Numbers the records 1 to 5 in file order, giving C1, A2, B3, A4, C5. After the sort the
    // number tells which of two equal names came first.
    for (int step = d4top(t.handle); step == 0; step = d4skip(t.handle, 1)) t.field("SIZE").assignLong(size++);
    EXPECT_EQ(d4go(t.handle, 4), 0);
    d4delete(t.handle);   // deleted records take part
    t.sort("DOSNAME");
    std::vector<std::string> order;
    for (int step = d4top(t.handle); step == 0; step = d4skip(t.handle, 1))
        order.push_back(std::string(d4deleted(t.handle) ? "*" : "") + t.field("DOSNAME").toChar() +
                        std::to_string(t.field("SIZE").toLong()));
    EXPECT_EQ(order, (std::vector<std::string>{"A2", "*A4", "B3", "C1", "C5"}));
    t.close();

    // Sorting again changes nothing on disk.
    t.open();
    long before = sysio::operationCount();
    t.sort("DOSNAME");
    // The counter covers the file operations, so an equal count means that sorting a table already
    // in order touches the file not at all.
    EXPECT_EQ(sysio::operationCount(), before);
    // A compare function replaces the byte order.
    t.sort("DOSNAME", [](const void* a, const void* b, size_t n) { return -std::memcmp(a, b, n); });
    EXPECT_EQ(names(t), (std::vector<std::string>{"C", "C", "B", "A", "*A"}));
    t.close();

    EXPECT_EQ(errorOf([&] { t.sort("DOSNAME"); }), "Attempt to sort an invalid database.");
    t.open();
    EXPECT_EQ(errorOf([&] { t.sort("NOSUCH"); }), "NOSUCH: Invalid Field.");
}

TEST_F(Tables, SortWritesOnlyTheRecordsThatMove) {
    makeListing("LIST", {"A", "C", "B", "D", "E"});
    Database t(dos("LIST").c_str(), &env);
    t.open();
    // Counted from after the open, so that only the operations of the sort itself are measured.
    long before = sysio::operationCount();
    t.sort("DOSNAME");
    // Records 2 and 3 change places; the flush adds the header's date of last update.
    EXPECT_EQ(sysio::operationCount() - before, 3);
    EXPECT_EQ(names(t), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    t.close();
}

TEST_F(Tables, SortOfAnEmptyTable) {
    makeListing("EMPTY", {});
    Database t(dos("EMPTY").c_str(), &env);
    t.open();
    t.sort("DOSNAME");
    EXPECT_EQ(d4recCount(t.handle), 0);
    t.close();
}

TEST_F(Tables, InsertBlankMovesLaterRecordsDown) {
    makeListing("LIST", {"FIRST", "SECOND", "THIRD"});
    Database t(dos("LIST").c_str(), &env);
    t.open();
    t.insertBlank();
    EXPECT_EQ(d4recNo(t.handle), 1);
    t.field("DOSNAME").assign("NEW");
    EXPECT_EQ(names(t), (std::vector<std::string>{"NEW", "FIRST", "SECOND", "THIRD"}));
    // Record 3 is SECOND by now; the blank takes its place and SECOND and THIRD move to records 4
    // and 5.
    EXPECT_EQ(d4go(t.handle, 3), 0);
    t.insertBlank();
    EXPECT_EQ(names(t), (std::vector<std::string>{"NEW", "FIRST", "", "SECOND", "THIRD"}));
    // At the end it is a plain append.
    EXPECT_GE(d4bottom(t.handle), 0);
    // Steps past record 5, the last one, to the end of the table. The skip reports the end with a
    // positive code, hence the check for not negative.
    EXPECT_GE(d4skip(t.handle, 1), 0);
    t.insertBlank();
    EXPECT_EQ(d4recNo(t.handle), 6);
    EXPECT_EQ(names(t), (std::vector<std::string>{"NEW", "FIRST", "", "SECOND", "THIRD", ""}));
    t.close();
    EXPECT_EQ(errorOf([&] { t.insertBlank(); }), "Attempt to access invalid database.");
}

TEST_F(Tables, DeleteRecordMovesLaterRecordsUp) {
    makeListing("LIST", {"A", "B", "C", "D"});
    Database t(dos("LIST").c_str(), &env);
    t.open();
    EXPECT_EQ(d4go(t.handle, 2), 0);
    t.deleteRecord();
    EXPECT_EQ(d4recNo(t.handle), 2);
    // C and D have moved up one place, and the freed last record stays in the file, blank and
    // marked deleted, until a pack removes it. The table therefore still has four records here.
    EXPECT_EQ(names(t), (std::vector<std::string>{"A", "C", "D", "*"}));
    EXPECT_EQ(d4pack(t.handle), 0);
    // Reading the names also leaves the table at its end, which the next deleteRecord depends on;
    // going to a record in between would make it remove that one.
    EXPECT_EQ(names(t), (std::vector<std::string>{"A", "C", "D"}));
    // At the end of the table there is no current record: nothing is removed.
    t.deleteRecord();
    EXPECT_EQ(names(t), (std::vector<std::string>{"A", "C", "D"}));
    t.close();
    EXPECT_EQ(errorOf([&] { t.deleteRecord(); }), "Attempt to access invalid database.");
}

TEST_F(Tables, CopyStructure) {
    makeListing("LIST", {"A"});
    Database source(dos("LIST").c_str(), &env);
    Database copy(dos("COPY").c_str(), &env);
    EXPECT_EQ(errorOf([&] { copy.copyStructure(source); }), "Attempt to access invalid database.");
    source.open();
    // A definition still pending from before: copyStructure must replace it and not add to it, so
    // the new table has 6 fields and not 7.
    copy.addField("OLD", 'C', 3, 0);
    copy.copyStructure(source);
    copy.create();
    ASSERT_EQ(d4numFields(copy.handle), 6);
    for (int j = 1; j <= 6; ++j) {
        FIELD4* a = d4fieldJ(source.handle, j);
        FIELD4* b = d4fieldJ(copy.handle, j);
        EXPECT_STREQ(f4name(a), f4name(b));
        EXPECT_EQ(f4type(a), f4type(b));
        EXPECT_EQ(f4len(a), f4len(b));
        EXPECT_EQ(f4decimals(a), f4decimals(b));
    }
    EXPECT_EQ(d4recWidth(copy.handle), d4recWidth(source.handle));
    copy.close();
    source.close();
}

TEST_F(Tables, DestroyingDatabaseLeavesTheTableToTheEnvironment) {
    makeListing("LIST", {"A"});
    {
        // Held in an inner block so that the environment is destroyed, and the table written,
        // before the file is opened again below.
        auto env2 = std::make_unique<DatabaseEnvironment>();
        {
            Database t(dos("LIST").c_str(), env2.get());
            t.open();
            t.field("DOSNAME").assign("CHANGED");
            // A copy shares the open table's handle but not the field last looked up, so its own
            // cursor starts out invalid.
            Database shared(t);
            EXPECT_EQ(shared.handle, t.handle);
            EXPECT_FALSE(shared.fieldCursor.isValid());
        }
        // Both Database objects are gone, yet the environment still lists the table as open: their
        // destructors do not close it.
        EXPECT_NE(code4firstData(env2.get()), nullptr);
        // The environment's end closes and writes the table.
    }
    Database t(dos("LIST").c_str(), &env);
    t.open();
    EXPECT_EQ(names(t), (std::vector<std::string>{"CHANGED"}));
    t.close();
}

TEST_F(Tables, SelectTagAndTagDefinitions) {
    makeListing("LIST", {"A"});
    Database t(dos("LIST").c_str(), &env);
    t.open();
    t.selectTag(nullptr);   // record order
    t.close();
    Database indexed(dos("IDX").c_str(), &env);
    indexed.addField("NAME", 'C', 4, 0);
    indexed.addTag("NAME", "NAME", "", 0, 0);
    // With a tag defined, create ends in the same Error as any other failed create, although the
    // field itself is valid.
    EXPECT_EQ(errorOf([&] { indexed.create(); }), dos("IDX.DBF") + " cannot be created.");
}

}  // namespace

namespace {

class ProgramExit : public TableTest {};

TEST_F(ProgramExit, TheGlobalEnvironmentWritesOpenTablesAtExit) {
    makeListing("LIST", {"A"});
    const std::string name = dos("LIST");
    // The block runs in a child process, so std::exit does not end the test program. The table
    // object is static and nothing closes or flushes it, which leaves the write to the global
    // environment's end.
    EXPECT_EXIT(
        {
            static Database t(name.c_str(), getDatabaseEnvironment());
            t.open();
            t.field("DOSNAME").assign("AT EXIT");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Back in the parent process, whose own environment never had the table open: the new name can
    // only come from the file.
    Database t(name.c_str(), &env);
    t.open();
    EXPECT_EQ(names(t), (std::vector<std::string>{"AT EXIT"}));
    t.close();
}

}  // namespace
