// Database's record steps, record images and memo texts between tables of one layout, the
// table's file (its name, locks, lease) and tablefiles; the errors of each.
#include <cstring>
#include <string>

#include "database/tablefiles.h"
#include "tests/database/support.h"

namespace {

class Records : public TableTest {
protected:
    // DOSNAME, NOTE (memo): one record per name, its note "<name> note".
    void makeNotes(Database& t, const std::vector<std::string>& names) {
        t.addField("DOSNAME", 'C', 8, 0);
        t.addField("NOTE", 'M', 10, 0);
        t.create();
        for (const std::string& n : names) {
            t.appendStart();
            t.blank();
            t.field("DOSNAME").assign(n.c_str());
            t.append();
            const std::string note = n + " note";
            ASSERT_TRUE(t.assignMemo(2, note.data(), static_cast<unsigned>(note.size())));
        }
    }
    static std::string note(Database& t) {
        const char* text = nullptr;
        unsigned length = 0;
        EXPECT_TRUE(t.memoText(2, text, length));
        return std::string(text, length);
    }
};

TEST_F(Records, StepsMarksAndImagesBetweenTablesOfOneLayout) {
    Database from(dos("FROM").c_str(), &env);
    makeNotes(from, {"ONE", "TWO", "THREE"});
    EXPECT_EQ(from.recordCount(), 3);
    EXPECT_EQ(from.fieldCount(), 2);
    EXPECT_EQ(from.fieldNumber("note"), 2);
    EXPECT_EQ(from.fieldNumber("MISSING"), -1);
    EXPECT_TRUE(from.isMemoField(2));
    EXPECT_FALSE(from.isMemoField(1));
    EXPECT_EQ(from.fieldAt(1).length(), 8u);
    EXPECT_FALSE(from.fieldAt(3).isValid());

    from.go(2);
    from.markDeleted();
    EXPECT_TRUE(from.deleted());

    // Each record's image and memo text appended to a table of the same layout.
    Database to(dos("TO").c_str(), &env);
    to.createLike(from);
    ASSERT_TRUE(to.lockAll());
    EXPECT_EQ(from.memoFields(), std::vector<int>{2});
    EXPECT_EQ(from.fieldOffset(1), 1u);
    EXPECT_EQ(from.fieldOffset(2), 9u);
    for (from.top(); !from.eof(); from.skip()) ASSERT_EQ(to.appendCopy(from, {2}), Database::Copy::done);
    EXPECT_EQ(from.recordNumber(), 4);  // beyond the last record at the end
    ASSERT_TRUE(to.sync());
    EXPECT_EQ(names(to), (std::vector<std::string>{"ONE", "*TWO", "THREE"}));
    to.go(3);
    EXPECT_EQ(note(to), "THREE note");

    // A change through the image counts once it is marked; recall clears the deletion mark.
    to.go(2);
    to.recall();
    to.record()[1] = 'W';
    to.markChanged();
    to.go(1);
    to.record()[1] = 'X';  // not marked: not written
    to.appendBlank();
    to.close();
    to.open();
    EXPECT_EQ(names(to), (std::vector<std::string>{"ONE", "WWO", "THREE", ""}));
    from.go(2);
    from.pack();
    EXPECT_EQ(from.recordCount(), 2);
    from.go(2);
    EXPECT_EQ(note(from), "THREE note");
    from.close();
    to.close();
}

TEST_F(Records, FailedStepsNameTheFileTheEngineOpened) {
    Database t(dos("T").c_str(), &env);
    makeNotes(t, {"ONE"});
    const std::string name = dos("T.DBF");
    EXPECT_EQ(errorOf([&] { t.go(2); }), name + " cannot be read.");
    // After an error that the engine has reported, every step fails.
    (void)error4set(&env, e4write);
    EXPECT_TRUE(env.errorReported());
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(t.sync());
    const struct {
        const char* what;
        void (*step)(Database&);
        const char* text;
    } cases[] = {
        {"top", [](Database& d) { d.top(); }, " cannot be read."},
        {"skip", [](Database& d) { d.skip(); }, " cannot be read."},
        {"go", [](Database& d) { d.go(1); }, " cannot be read."},
        {"appendStart", [](Database& d) { d.appendStart(); }, " cannot be written."},
        {"append", [](Database& d) { d.append(); }, " cannot be written."},
        {"appendBlank", [](Database& d) { d.appendBlank(); }, " cannot be written."},
        {"pack", [](Database& d) { d.pack(); }, " cannot be written."},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf([&] { c.step(t); }), name + c.text) << c.what;
    EXPECT_FALSE(t.lockAll());
    EXPECT_EQ(t.appendCopy(t, {2}), Database::Copy::unwritable);
    EXPECT_EQ(errorOf([&] { t.fail(": the text."); }), name + ": the text.");
    env.forgetError();
    EXPECT_FALSE(env.errorReported());
    t.close();
    // A closed table: every step fails without a name.
    EXPECT_EQ(errorOf([&] { t.top(); }), " cannot be read.");
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.fileName(), nullptr);
}

TEST_F(Records, TheFileItsNameLeaseAndTableFiles) {
    Database t(dos("T").c_str(), &env);
    makeNotes(t, {"ONE"});
    t.close();
    ASSERT_TRUE(tablefiles::scratchCopy(dos("T").c_str(), dos("C.$$$").c_str()));
    Database copy(dos("C.$$$").c_str(), &env);
    copy.open();
    EXPECT_EQ(std::string(copy.fileName()), dos("C.$$$"));
    EXPECT_EQ(std::string(copy.hostFileName()), drive.host("C.$$$"));
    EXPECT_TRUE(copy.holdsName(dos("C.$$$").c_str()));
    EXPECT_FALSE(copy.holdsName(dos("T").c_str()));
    EXPECT_EQ(note(copy), "ONE note");

    // Another handle of the file: the lease cannot be had while it is open.
    Database other(&env);
    ASSERT_TRUE(other.bindOpened(dos("C.$$$").c_str()));
    EXPECT_EQ(other.handle, copy.handle);
    Database second(dos("C.$$$").c_str(), &env);
    second.open();
    EXPECT_EQ(copy.takeLease(), Database::Lease::openElsewhere);
    EXPECT_FALSE(copy.leaseHeld());
    second.close();
    const Database::Lease alone = copy.takeLease();
    EXPECT_NE(alone, Database::Lease::openElsewhere);  // unknown where the system cannot tell
    EXPECT_EQ(copy.leaseHeld(), alone == Database::Lease::held);
    if (alone == Database::Lease::held) {
        EXPECT_TRUE(copy.giveLease());
    }
    EXPECT_FALSE(copy.leaseHeld());

    // The open table keeps its file, which another name takes.
    ASSERT_TRUE(tablefiles::rename(dos("C.$$$").c_str(), dos("R").c_str()));
    EXPECT_TRUE(copy.holdsName(dos("R").c_str()));
    EXPECT_FALSE(other.bindOpened(dos("C.$$$").c_str()));
    // A memo file that cannot be read: the copy of the record says so.
    {
        Database to(dos("TO").c_str(), &env);
        to.createLike(copy);
        drive.write("R.FPT", "");
        copy.go(1);
        EXPECT_EQ(to.appendCopy(copy, {2}), Database::Copy::unreadable);
        EXPECT_TRUE(env.errorReported());
        env.forgetError();
        to.close();
    }
    copy.close();
    EXPECT_TRUE(tablefiles::remove(dos("R").c_str()));
    EXPECT_FALSE(drive.exists("R.DBF"));
    EXPECT_FALSE(drive.exists("R.FPT"));
    EXPECT_FALSE(tablefiles::remove(dos("R").c_str()));
    EXPECT_FALSE(tablefiles::rename(dos("R").c_str(), dos("S").c_str()));
    EXPECT_FALSE(tablefiles::scratchCopy(dos("R").c_str(), dos("S").c_str()));
}

TEST_F(Records, EnvironmentSettings) {
    EXPECT_TRUE(env.setCreateReports(false));
    EXPECT_FALSE(env.setCreateReports(true));
    EXPECT_EQ(env.errCreate, 1);
    EXPECT_FALSE(env.setReadOnlyOpens(true));
    EXPECT_EQ(env.readOnly, 1);
    EXPECT_TRUE(env.setReadOnlyOpens(false));
    // A create refused without a report, then the report under the name the user knows.
    (void)env.setCreateReports(false);
    Database t((dos("NODIR") + "\\T").c_str(), &env);
    t.addField("NAME", 'C', 8, 0);
    EXPECT_NE(errorOf([&] { t.create(); }), "");
    EXPECT_TRUE(env.createRefused());
    EXPECT_EQ(captured(), "");
    (void)env.setCreateReports(true);
    env.reportCreateFailure("C:\\SHOWN.DBF");
    EXPECT_TRUE(env.errorReported());
    EXPECT_NE(captured().find("C:\\SHOWN.DBF"), std::string::npos);
    env.forgetError();
}

}  // namespace
