#pragma once
// Forms bound to the fields of a table's current record.
//
// DbForm::addField creates, for one table field, a binding that holds a variable of the
// matching type (read from the current record when the field is added) and an input field
// on that variable, as wide as the field is in the table:
//   'L'                  yes/no field
//   'N' without decimals integer field
//   'N' with decimals    decimal field with the field's decimals
//   any other type       text field ('D' as the text "MM/DD/YY")
// The form then edits the variables only; nothing reaches the record before storeAll, which
// writes every variable back into the current record (the engine writes the record to the
// file when the table moves, is flushed or is closed). A date text stored into a 'D' field
// takes the years 80-99 as 19YY and 00-79 as 20YY.
#include <cstdint>

#include "database/database.h"
#include "database/datfield.h"
#include "host/rwkit/cstring.h"
#include "host/rwkit/idlist.h"
#include "textui/form.h"

class FieldBinding : public RWIsvDlink {
public:
    // Binds the same table field again, by its name.
    explicit FieldBinding(const DataField& field) : field(field) {}
    FieldBinding(const FieldBinding&) = delete;
    FieldBinding& operator=(const FieldBinding&) = delete;
    virtual ~FieldBinding();

    // The current record's value into the variable.
    virtual void load() = 0;
    // The variable into the current record.
    virtual void store() = 0;

    DataField field;
};

// Text without trailing blanks.
class StringBinding : public FieldBinding {
public:
    using FieldBinding::FieldBinding;
    void load() override;
    void store() override;
    RWCString variable;
};

// A number; for an 'L' field 1 for 'Y' or 'T' (either case), stored as "Y" for any number
// other than 0 and "N" for 0.
class IntegerBinding : public FieldBinding {
public:
    using FieldBinding::FieldBinding;
    void load() override;
    void store() override;
    int variable = 0;
};

// A number with the field's own width and decimals.
class DecimalBinding : public FieldBinding {
public:
    using FieldBinding::FieldBinding;
    void load() override;
    void store() override;
    double variable = 0.0;
};

// True for 'Y' or 'T' (either case); stored as "Y"/"N" into an 'L' field, as 1/0 into others.
class LogicalBinding : public FieldBinding {
public:
    using FieldBinding::FieldBinding;
    void load() override;
    void store() override;
    bool variable = false;
};

class DbForm : public Form {
public:
    // A form on the table's current record with the given field colours; no bindings. The
    // table is not owned.
    DbForm(Database* table, std::uint8_t foreground, std::uint8_t background);
    // Destroys every binding, then every item with its field.
    ~DbForm() override;

    // Binds the named table field and adds its input field under the prompt at (column, row).
    // A closed table throws Error "Attempt to access invalid database."; a name the table does
    // not have throws Error with the name followed by ": Invalid Field."; in both cases
    // nothing is added.
    FormItem* addField(const char* fieldName, const char* prompt, std::int16_t column, std::int16_t row);
    int run(FormItem* start = nullptr) { return Form::run(start); }
    // Every variable into the current record, in the order added.
    void storeAll();
    // Every variable from the current record again.
    void loadAll();

    Database* table;
    RWTIsvDlist<FieldBinding> bindings;
};
