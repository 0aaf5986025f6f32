// The field accessors: texts, numbers, dates, logical values, conversions between fields,
// memo fields and the index check.
#include <cstring>

#include "tests/database/support.h"

namespace {

// Each test starts with a new table holding one blank record, which stays current so that the
// accessors have somewhere to write.
class Fields : public TableTest {
protected:
    void SetUp() override {
        table.reset(new Database(dos("FIELDS").c_str(), &env));
        table->addField("NAME", 'C', 12, 0);
        table->addField("SHORT", 'C', 5, 0);
        table->addField("WHEN", 'D', 0, 0);
        table->addField("NUM3", 'N', 3, 0);
        table->addField("PRICE", 'N', 6, 2);
        table->addField("FLAG", 'L', 1, 0);
        table->addField("TYPE", 'N', 2, 0);
        table->create();
        // A table just created has no records, and field values need a current one.
        EXPECT_EQ(d4appendBlank(table->handle), 0);
    }
    void TearDown() override { table->close(); }

    // Takes exactly length() bytes, so the padding blanks are part of the result and no closing
    // zero is needed.
    std::string raw(const char* name) { return std::string(table->field(name).data(), table->field(name).length()); }
    // Returns the table's shared cursor, which the next call re-binds. A test that needs two
    // fields at once has to copy it into a DataField of its own.
    DataField& f(const char* name) { return table->field(name); }

    std::unique_ptr<Database> table;
};

// A two-digit year from 80 up gets the century 19 and a lower one gets 20: "01/01/80" becomes 1980
// and "12/31/79" becomes 2079. Eight digits without separators are stored as they are. In "01/"
// the day and year are missing, so they stay blank after the 19, while a wholly blank date is
// stored as eight blanks.
TEST_F(Fields, DateTextsTakeTheirCenturyFromTheYear) {
    struct {
        const char* text;
        const char* stored;
    } cases[] = {
        {"01/02/95", "19950102"}, {"12-31-05", "20051231"}, {"01/01/80", "19800101"},
        {"12/31/79", "20791231"}, {"06/15/00", "20000615"}, {"19991231", "19991231"},
        {"  /  /  ", "        "}, {"01/", "19  01  "},   // a short text reads no further than its end
    };
    for (const auto& c : cases) {
        f("WHEN").setText(c.text);
        EXPECT_EQ(raw("WHEN"), c.stored) << c.text;
    }
    RWCString text;
    f("WHEN").setText("19950102");
    // The strip mode makes no difference to a date: all four modes give MM/DD/YY.
    for (int mode = 0; mode < 4; ++mode) EXPECT_STREQ(f("WHEN").getText(text, mode).data(), "01/02/95");
    d4blank(table->handle);
    // A blank date keeps its separators and outer blanks, even in mode 3, which strips both ends
    // of a character field.
    EXPECT_STREQ(f("WHEN").getText(text, 3).data(), "  /  /  ");
    // Written and read back through the file.
    f("WHEN").setText("02/29/24");
    EXPECT_GE(d4skip(table->handle, 0), 0);
    EXPECT_EQ(d4flush(table->handle), 0);
    EXPECT_GE(d4top(table->handle), 0);
    EXPECT_EQ(raw("WHEN"), "20240229");
    RWDate date = f("WHEN").toDate();
    EXPECT_EQ(date.year(), 2024u);
    EXPECT_EQ(date.month(), 2u);
    EXPECT_EQ(date.dayOfMonth(), 29u);
    // The handler for Error has to stand first: it is the derived class, and a BaseError handler
    // before it would catch both and hide the difference.
    try {
        f("NAME").toDate();
        FAIL() << "no exception";
    } catch (const Error&) {
        FAIL() << "an Error, not a plain BaseError";
    } catch (const BaseError& e) {
        EXPECT_STREQ(e.message, "Cannot convert field type to RWDate");
    }
}

// Mode 0 keeps the text whole, 1 strips leading blanks, 2 strips trailing ones and 3 strips both.
// NAME is 12 wide, so "  ABC" is stored with 7 blanks after it, and these are what modes 0 and 1
// still show.
TEST_F(Fields, TextsAndStripModes) {
    f("NAME").assign("  ABC");
    RWCString text;
    EXPECT_STREQ(f("NAME").getText(text, 3).data(), "ABC");
    EXPECT_STREQ(f("NAME").getText(text, 2).data(), "  ABC");
    EXPECT_STREQ(f("NAME").getText(text, 1).data(), "ABC       ");
    EXPECT_STREQ(f("NAME").getText(text, 0).data(), "  ABC       ");
    f("SHORT").assign("ABC");
    EXPECT_EQ(raw("SHORT"), "ABC  ");
    // A text longer than the field is cut to its width without an error.
    f("SHORT").assign("ABCDEFG");
    EXPECT_EQ(raw("SHORT"), "ABCDE");
    f("SHORT").setText("XY");
    EXPECT_EQ(raw("SHORT"), "XY   ");
    f("NUM3").assign("5");
    EXPECT_EQ(raw("NUM3"), "5  ");   // no alignment for texts
    EXPECT_EQ(errorOf([&] { f("NAME").assign(nullptr); }), "Tried to assign a NULL pointer to DataField");
    EXPECT_EQ(raw("SHORT"), "XY   ");
    // One shared buffer: the second rawText overwrites the first.
    const char* first = f("SHORT").rawText();
    f("NAME").rawText();
    EXPECT_STREQ(first, "  ABC       ");
}

TEST_F(Fields, Numbers) {
    f("NUM3").assignLong(5);
    EXPECT_EQ(raw("NUM3"), "  5");
    EXPECT_EQ(f("NUM3").toLong(), 5);
    EXPECT_EQ(f("NUM3").toInt(), 5);
    f("NUM3").assignLong(-12);
    EXPECT_EQ(raw("NUM3"), "-12");
    // 1000 needs four places and the field has three, so it is filled with asterisks rather than
    // cut to a wrong number. The sign counts as a place, so -100 does not fit either.
    f("NUM3").assignLong(1000);
    EXPECT_EQ(raw("NUM3"), "***");
    f("NUM3").assignLong(-100);
    EXPECT_EQ(raw("NUM3"), "***");
    // The -1 keeps the field's own width, and true fills up with zeros instead of blanks.
    f("NUM3").assignLong(7, -1, true);
    EXPECT_EQ(raw("NUM3"), "007");
    f("PRICE").assignDouble(12.5);
    EXPECT_EQ(raw("PRICE"), " 12.50");
    EXPECT_DOUBLE_EQ(f("PRICE").toDouble(), 12.5);
    // The last argument replaces the field's 2 decimals with 1, and the result is still aligned
    // right in 6 places.
    f("PRICE").assignDouble(-1.234, -1, 1);
    EXPECT_EQ(raw("PRICE"), "  -1.2");
    // With two decimals this is "1234.50", seven characters for a field of six.
    f("PRICE").assignDouble(1234.5);
    EXPECT_EQ(raw("PRICE"), "******");
    f("PRICE").assign("  42");
    EXPECT_EQ(f("PRICE").toLong(), 42);
    EXPECT_EQ(f("PRICE").decimals(), 2);
    EXPECT_EQ(f("PRICE").length(), 6u);
    EXPECT_EQ(f("PRICE").capacity(), 6u);
    // A field's width is fixed by the table, so these calls answer -1.
    EXPECT_EQ(f("PRICE").setLength(3), -1);
    EXPECT_EQ(f("PRICE").setCapacity(3), -1);
    f("SHORT").fill('z');
    EXPECT_EQ(raw("SHORT"), "zzzzz");
    EXPECT_EQ(f("SHORT").toChar(), 'z');
}

TEST_F(Fields, AssignFromConvertsByTheTargetsType) {
    // Each accessor is copied because f() returns the same cursor every time: without copies,
    // source and target would be one field.
    DataField name(f("NAME"));
    DataField price(f("PRICE"));
    DataField flag(f("FLAG"));
    DataField when(f("WHEN"));
    DataField num(f("NUM3"));
    EXPECT_STREQ(name.name(), "NAME");
    EXPECT_STREQ(flag.name(), "FLAG");

    name.assign("12.75");
    price.assignFrom(name);
    EXPECT_EQ(raw("PRICE"), "    12");   // the integer part only, no decimals
    // The first letter decides, in either case, and a true value is stored as Y whatever the
    // spelling.
    for (const char* text : {"true", "TRUE", "yes", "T"}) {
        name.assign(text);
        flag.assignFrom(name);
        EXPECT_EQ(raw("FLAG"), "Y") << text;
    }
    name.assign("no");
    flag.assignFrom(name);
    EXPECT_EQ(raw("FLAG"), "N");
    num.assignLong(1);
    flag.assignFrom(num);   // " 1" begins with a blank
    EXPECT_EQ(raw("FLAG"), "N");
    flag.assign("T");
    num.assignFrom(flag);
    // A logical value becomes the number 1 or 0, aligned right like other numbers.
    EXPECT_EQ(raw("NUM3"), "  1");
    flag.assign("f");
    num.assignFrom(flag);
    EXPECT_EQ(raw("NUM3"), "  0");
    name.assign("03/04/99");
    when.assignFrom(name);
    EXPECT_EQ(raw("WHEN"), "19990304");
    // A date copied from a date field keeps its CCYYMMDD.
    Database other(dos("OTHER").c_str(), &env);
    // FIELDS has only one date field, so copying from date to date needs a second table.
    other.addField("WHEN", 'D', 0, 0);
    other.create();
    EXPECT_EQ(d4appendBlank(other.handle), 0);
    other.field("WHEN").assignFrom(when);
    EXPECT_EQ(std::string(other.field("WHEN").data(), 8), "19990304");
    name.assignFrom(when);
    // A character field receives the date as stored, not as MM/DD/YY, and is padded to its 12
    // places.
    EXPECT_EQ(raw("NAME"), "19990304    ");
    other.close();
}

TEST_F(Fields, CopiedAccessorsAreIndependent) {
    DataField& cursor = f("NAME");
    DataField copy(cursor);
    f("SHORT");   // re-binds the table's cursor only
    EXPECT_STREQ(cursor.name(), "SHORT");
    EXPECT_STREQ(copy.name(), "NAME");
    DataField unbound;
    // Copying an accessor that has no field is allowed and gives another one without a field.
    DataField alsoUnbound(unbound);
    EXPECT_FALSE(alsoUnbound.isValid());
}

TEST_F(Fields, IndexWithinTheWidth) {
    f("TYPE").assignLong(1);
    EXPECT_EQ(f("TYPE")[1], '1');
    EXPECT_EQ(f("TYPE")[0], ' ');
    // Index 2 is the first beyond the two-place field. The check ends the process, so it runs in a
    // child, and the brackets are escaped because the expected text is a regular expression.
    EXPECT_EXIT(f("TYPE")[2], ::testing::ExitedWithCode(255),
                "Assertion failed: i < len\\(\\), file datfield.h, line 50\nABNORMAL TERMINATION");
}

TEST_F(Fields, MemoFields) {
    Database memo(dos("MEMO").c_str(), &env);
    memo.addField("NAME", 'C', 4, 0);
    memo.addField("NOTE", 'M', 10, 0);
    memo.create();
    EXPECT_EQ(d4appendBlank(memo.handle), 0);
    MemoField note;
    EXPECT_FALSE(note.isValid());
    note.init(d4field(memo.handle, "NOTE"));
    EXPECT_EQ(errorOf([&] { note.assign(nullptr); }), "Tried to assign a NULL pointer to MemoField");
    note.assign("a memo longer than ten characters");
    // The memo text is not bound by the 10 places the field takes in the record: all 33 characters
    // are kept.
    EXPECT_EQ(note.length(), 33u);
    EXPECT_STREQ(note.rawText(), "a memo longer than ten characters");
    note.assign("short");
    // The shorter text replaces the old one completely, length included.
    EXPECT_EQ(note.length(), 5u);
    MemoField copy(note);
    EXPECT_STREQ(copy.name(), "NOTE");
    memo.close();
    memo.open();
    // Closing the table ended the field handle that note was bound to, so it has to be bound again
    // after the reopening.
    note.init(d4field(memo.handle, "NOTE"));
    EXPECT_EQ(std::string(note.data(), note.length()), "short");
    memo.close();
    // No memo field was used through the fixture's own table, so its memo cursor is still unbound.
    EXPECT_FALSE(table->memoCursor.isValid());
}

}  // namespace
