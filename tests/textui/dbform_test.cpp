// Forms bound to table fields: the input field each field type gets, the conversions of the
// four bindings, and nothing reaching the record before storeAll. Stored records are read
// back with python3-dbfread.
#include "textui/dbform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "foundation/baseerror.h"
#include "tests/paths/tempdrive.h"
#include "tests/textui/uitest.h"

using namespace uitest;

namespace {

// Gives each test a fresh table CONF.DBF on a temporary drive T:, holding one record with known
// values. Data passes through three stages: the record, the variable of a binding, and the text of
// an input field. The tests check these steps separately, by raw record bytes, by variables and by
// screen cells. Error reports of the table engine are caught in reports().
class DbFormTest : public testing::Test {
protected:
    DbFormTest() : drive('T') {
        // The hooks are global and their lambdas capture nothing, so the text is collected in a
        // static string rather than a member. Being static it survives from test to test and has
        // to be cleared here.
        error4writeHook = [](const char* text, size_t length) { reports().append(text, length); };
        error4keyHook = [] { return -1; };
        reports().clear();
    }
    ~DbFormTest() override {
        // A test may have closed the table already, as readBack does. This body runs before the
        // members are destroyed, so the environment and the drive still exist during the close.
        if (table.handle) table.close();
        error4writeHook = nullptr;
        error4keyHook = nullptr;
    }
    static std::string& reports() {
        static std::string text;
        return text;
    }

    void SetUp() override {
        patternedScreen();
        table.addField("PATH", 'C', 45, 0);
        table.addField("WHEN", 'D', 8, 0);
        table.addField("REVISION", 'N', 6, 3);
        table.addField("COUNT", 'N', 4, 0);
        table.addField("FLAG", 'L', 1, 0);
        table.addField("CODE", 'C', 1, 0);
        table.create();
        // The assignments below need a record to write into; a newly created table has none.
        ASSERT_EQ(d4appendBlank(table.handle), 0);
        table.field("PATH").assign("C:\\BBS\\");
        table.field("WHEN").assign("19991231");
        table.field("REVISION").assignDouble(1.5);
        table.field("COUNT").assignLong(42);
        table.field("FLAG").assign("t");
        table.field("CODE").assign("T");
        // Closing and opening again makes the tests start from what the file holds. They position
        // nothing themselves, so they count on open leaving the table on this record.
        table.close();
        table.open();
    }

    // The raw bytes with their padding, taken by the field's length: a COUNT of 42 comes back as
    // two blanks and 42.
    std::string bytes(const char* name) {
        DataField& f = table.field(name);
        return std::string(f.data(), f.length());
    }

    // The first record as python3-dbfread reads it: "NAME=value" for each field.
    std::string readBack() {
        // Closed first so that the other process finds the finished record in the file. The table
        // stays closed, so a test calls this last or opens the table again.
        table.close();
        const std::string script =
            "import dbfread,sys\n"
            "r=next(iter(dbfread.DBF(sys.argv[1],char_decode_errors='strict')))\n"
            "print(';'.join('%s=%r'%(k,v) for k,v in r.items()))\n";
        // The script stands in double quotes on the command line, so its Python strings have to
        // use single quotes.
        const std::string command = std::string(VARREL_PYTHON) + " -c \"" + script + "\" " + drive.host("CONF.DBF");
        std::string out;
        // If the pipe can't be opened the result stays empty, which fails the caller's comparison.
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
            pclose(pipe);
        }
        return out;
    }

    // Declaration order matters: the table refers to the environment and its file lies on the
    // drive, so it is built last and destroyed first.
    TempDrive drive;
    DatabaseEnvironment env;
    Database table{"T:\\CONF.DBF", &env};
};

TEST_F(DbFormTest, EachFieldTypeGetsItsInputFieldWithTheRecordsValue) {
    DbForm form(&table, 4, 7);
    FormItem* path = form.addField("PATH", "Path:", 3, 5);
    FormItem* when = form.addField("WHEN", "When:", 3, 6);
    FormItem* revision = form.addField("REVISION", "Rev:", 3, 7);
    FormItem* count = form.addField("COUNT", "Count:", 3, 8);
    FormItem* flag = form.addField("FLAG", "Flag:", 3, 9);
    ASSERT_EQ(form.bindings.entries(), 5u);

    EXPECT_NE(dynamic_cast<StringInput*>(path->field.get()), nullptr);
    // The input width is the length of the table field, so the operator can't type more than the
    // record holds. The date fits as well: MM/DD/YY and the stored YYYYMMDD are both 8 characters.
    EXPECT_EQ(path->field->width, 45);
    EXPECT_NE(dynamic_cast<StringInput*>(when->field.get()), nullptr);
    EXPECT_EQ(when->field->width, 8);
    EXPECT_NE(dynamic_cast<DecimalInput*>(revision->field.get()), nullptr);
    EXPECT_EQ(revision->field->width, 6);
    EXPECT_NE(dynamic_cast<IntegerInput*>(count->field.get()), nullptr);
    EXPECT_EQ(count->field->width, 4);
    EXPECT_NE(dynamic_cast<YesNoInput*>(flag->field.get()), nullptr);
    EXPECT_EQ(flag->field->width, 1);

    // The form adds one blank to the prompt, and the field starts right after it. Path at column 3
    // takes 6 cells, so its field begins at 9; Rev takes 5 and begins at 8, Count takes 7 and
    // begins at 10.
    EXPECT_EQ(path->prompt, "Path: ");
    form.draw();
    // The 45-cell field shows the text without its trailing blanks, then blanks; the decimal
    // field its three decimals; the logical 't' shows as "Y".
    EXPECT_EQ(hl::text(9, 5, 45), "C:\\BBS\\" + std::string(38, ' '));
    // Column 53 is the last cell of the path field (9 + 45 - 1): the field colours cover the whole
    // width, blanks included.
    EXPECT_EQ(hl::attribute(53, 5), 0x74);
    EXPECT_EQ(hl::text(9, 6, 8), "12/31/99");
    EXPECT_EQ(hl::text(8, 7, 5), "1.500");
    EXPECT_EQ(hl::text(10, 8, 2), "42");
    EXPECT_EQ(hl::text(9, 9, 1), "Y");
}

TEST_F(DbFormTest, MissingFieldOrClosedTableAddsNothing) {
    DbForm form(&table, 4, 7);
    std::string message;
    try {
        form.addField("NOPE", "x", 0, 0);
    } catch (const Error& e) {
        message = e.message;
    }
    EXPECT_EQ(message, "NOPE: Invalid Field.");
    // A failed addField leaves neither an item nor a binding behind, so a later storeAll has no
    // half-made entry to deal with.
    EXPECT_TRUE(form.items.isEmpty());
    EXPECT_TRUE(form.bindings.isEmpty());
    EXPECT_NE(reports().find("NOPE"), std::string::npos) << reports();

    // The engine keeps the error of its report, which would fail the close.
    env.errorCode = 0;
    table.close();
    message.clear();
    // PATH is a valid name, so the different message shows that it is the closed table that is
    // refused here.
    try {
        form.addField("PATH", "x", 0, 0);
    } catch (const Error& e) {
        message = e.message;
    }
    EXPECT_EQ(message, "Attempt to access invalid database.");
    EXPECT_TRUE(form.items.isEmpty());
}

TEST_F(DbFormTest, NothingReachesTheRecordBeforeStoreAllThenEveryFieldDoes) {
    // Taken as raw bytes, so that even a rewrite of an equal value in another form, such as Y for
    // t, would count as a change.
    const std::string before = bytes("PATH") + bytes("WHEN") + bytes("REVISION") + bytes("COUNT") + bytes("FLAG");
    {
        DbForm form(&table, 4, 7);
        form.addField("PATH", "Path:", 3, 5);
        form.addField("WHEN", "When:", 3, 6);
        form.addField("REVISION", "Rev:", 3, 7);
        form.addField("COUNT", "Count:", 3, 8);
        form.addField("FLAG", "Flag:", 3, 9);
        // ABC into the path, then down to the date: 01/02/05, and Esc.
        ScriptKeyboard keyboard({'A', 'B', 'C', keycode::down, '0', '1', '/', '0', '2', '/', '0', '5', 27});
        ActiveKeyboard active(keyboard);
        EXPECT_EQ(form.run(), 27);
        // Leaving the form with Esc has kept the typed values in the form, but the record still
        // holds its old bytes.
        EXPECT_EQ(bytes("PATH") + bytes("WHEN") + bytes("REVISION") + bytes("COUNT") + bytes("FLAG"), before);

        // Has to run inside this block, as the form and its bindings end with it.
        form.storeAll();
    }
    // Every bound field is written, also the ones nobody touched; the year 05 is 2005.
    EXPECT_EQ(bytes("PATH"), "ABC" + std::string(42, ' '));
    EXPECT_EQ(bytes("WHEN"), "20050102");
    EXPECT_EQ(bytes("REVISION"), " 1.500");
    EXPECT_EQ(bytes("COUNT"), "  42");
    // The record held t. A store writes the value anew instead of keeping the old bytes, so an
    // untouched field can change its spelling.
    EXPECT_EQ(bytes("FLAG"), "Y");
    // CODE was not bound to the form and still has the T from SetUp.
    EXPECT_EQ(readBack(),
              "PATH='ABC';WHEN=datetime.date(2005, 1, 2);REVISION=1.5;COUNT=42;FLAG=True;CODE='T'\n");
}

TEST_F(DbFormTest, BindingConversions) {
    // Dates: 80-99 are 19YY, 00-79 20YY.
    StringBinding date(table.field("WHEN"));
    date.load();
    EXPECT_EQ(date.variable, "12/31/99");
    // The first pair names its type because bare braces give the compiler nothing to deduce from;
    // the other two take the type from it.
    for (const auto& [text, stored] : {std::pair<const char*, const char*>{"07/04/80", "19800704"},
                                       {"07/04/79", "20790704"}, {"01/01/00", "20000101"}}) {
        date.variable = text;
        date.store();
        EXPECT_EQ(bytes("WHEN"), stored) << text;
    }
    // Integer and logical bindings on an 'L' field, and on others.
    IntegerBinding integerOnLogical(table.field("FLAG"));
    integerOnLogical.load();
    EXPECT_EQ(integerOnLogical.variable, 1);
    integerOnLogical.variable = 0;
    integerOnLogical.store();
    EXPECT_EQ(bytes("FLAG"), "N");
    // Any value other than 0 is stored as Y, negative ones too.
    integerOnLogical.variable = -3;
    integerOnLogical.store();
    EXPECT_EQ(bytes("FLAG"), "Y");

    LogicalBinding logicalOnText(table.field("CODE"));
    logicalOnText.load();
    EXPECT_TRUE(logicalOnText.variable);
    // On a character field the logical binding reads T as true but writes a digit, so false
    // becomes 0 and not N.
    logicalOnText.variable = false;
    logicalOnText.store();
    EXPECT_EQ(bytes("CODE"), "0");

    LogicalBinding logical(table.field("FLAG"));
    // True because the integer binding above left Y in FLAG; the order of these blocks matters.
    logical.load();
    EXPECT_TRUE(logical.variable);
    logical.variable = false;
    logical.store();
    EXPECT_EQ(bytes("FLAG"), "N");

    DecimalBinding decimal(table.field("REVISION"));
    decimal.load();
    EXPECT_DOUBLE_EQ(decimal.variable, 1.5);
    // Rounded to the field's three decimals, 12.3456 becomes 12.346 and fills the six characters
    // exactly.
    decimal.variable = 12.3456;
    decimal.store();
    EXPECT_EQ(bytes("REVISION"), "12.346");

    // loadAll reads a changed record again.
    DbForm form(&table, 4, 7);
    FormItem* count = form.addField("COUNT", "Count:", 3, 8);
    // addField has already copied 42 into the binding's variable. The field's own load reads that
    // variable and not the record, so the text stays 42 until loadAll has fetched the 7.
    table.field("COUNT").assignLong(7);
    count->field->load();
    EXPECT_EQ(count->field->text, "42");
    form.loadAll();
    count->field->load();
    EXPECT_EQ(count->field->text, "7");
}

// A table of another layout: a character field of 80 at column 33 is edited in the 47 cells
// left on its row, never past column 79, and what is stored is what those cells showed; a
// field without a cell left is refused, naming the table and the field.
TEST_F(DbFormTest, WideFieldIsEditedInTheCellsLeftOnItsRow) {
    Database wide{"T:\\WIDE.DBF", &env};
    wide.addField("PATH", 'C', 80, 0);
    wide.create();
    ASSERT_EQ(d4appendBlank(wide.handle), 0);
    wide.field("PATH").assign(std::string(60, 'X').c_str());
    {
        DbForm form(&wide, 4, 7);
        FormItem* path = form.addField("PATH", "       Path to VENSETUP.EXE: ", 3, 5);
        EXPECT_EQ(path->field->width, 47);
        const std::string below = hl::rowText(6);
        ScriptKeyboard keyboard({keycode::end, 'Z', keycode::right, 'Q', 27});
        ActiveKeyboard active(keyboard);
        EXPECT_EQ(form.run(), 27);
        EXPECT_EQ(hl::text(33, 5, 47), std::string(46, 'X') + "Q");
        EXPECT_EQ(hl::rowText(6), below);
        EXPECT_LE(hl::cursorColumn(), 79);
        form.storeAll();
    }
    DataField& stored = wide.field("PATH");
    EXPECT_EQ(std::string(stored.data(), stored.length()), std::string(46, 'X') + "Q" + std::string(33, ' '));

    DbForm form(&wide, 4, 7);
    std::string message;
    try {
        form.addField("PATH", std::string(79, '.').c_str(), 0, 5);
    } catch (const Error& e) {
        message = e.message;
    }
    EXPECT_EQ(message, "T:\\WIDE.DBF: the field PATH does not fit on the screen.");
    EXPECT_TRUE(form.items.isEmpty());
    wide.close();
}

}  // namespace
