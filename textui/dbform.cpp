#include "textui/dbform.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "database/numberfield.h"
#include "foundation/baseerror.h"

FieldBinding::~FieldBinding() = default;

void StringBinding::load() { field.getText(variable, RWCString::trailing); }

void StringBinding::store() { field.setText(variable.data()); }

// The number-or-logical rule of the tables.
void IntegerBinding::load() { variable = static_cast<int>(readNumber(field)); }

void IntegerBinding::store() { writeNumber(field, variable); }

void DecimalBinding::load() { variable = field.toDouble(); }

void DecimalBinding::store() { field.assignDouble(variable); }

void LogicalBinding::load() { variable = readFlag(field); }

// "Y" or "N" into a logical field, 1 or 0 into any other.
void LogicalBinding::store() { writeNumber(field, variable ? 1 : 0); }

DbForm::DbForm(Database* table, std::uint8_t foreground, std::uint8_t background)
    : Form(foreground, background), table(table) {}

// This body runs before the Form part is destroyed, so the variables are already gone when that
// happens.
DbForm::~DbForm() { bindings.clearAndDestroy(); }

FormItem* DbForm::addField(const char* fieldName, const char* prompt, std::int16_t column, std::int16_t row) {
    if (table == nullptr) throw Error("Attempt to access invalid database.");
    DataField& tableField = table->field(fieldName);
    const int type = tableField.type();
    const int decimals = tableField.decimals();
    // A table of another layout may have a field wider than the cells left on its row: it is
    // edited in those cells, and what is stored is what they show. A field that cannot show a
    // single value there is refused.
    const int fieldColumn = column + static_cast<int>(std::strlen(prompt)) + 1;
    const int cellsLeft = 80 - fieldColumn;
    const int needed = type == 'L' ? 1 : (type == 'N' && decimals > 0 ? decimals + 2 : 1);
    if (fieldColumn < 0 || cellsLeft < needed)
        throw Error((table->name + ": the field " + fieldName + " does not fit on the screen.").data());
    const int length = std::min(static_cast<int>(tableField.length()), cellsLeft);

    std::unique_ptr<FieldBinding> binding;
    std::unique_ptr<InputField> input;
    if (type == 'L') {
        auto logical = std::make_unique<LogicalBinding>(tableField);
        input = std::make_unique<YesNoInput>(&logical->variable);
        binding = std::move(logical);
    } else if (type == 'N' && decimals == 0) {
        auto integer = std::make_unique<IntegerBinding>(tableField);
        input = std::make_unique<IntegerInput>(&integer->variable, length);
        binding = std::move(integer);
    } else if (type == 'N') {
        auto decimal = std::make_unique<DecimalBinding>(tableField);
        input = std::make_unique<DecimalInput>(&decimal->variable, length, static_cast<std::int16_t>(decimals));
        binding = std::move(decimal);
    } else {
        auto text = std::make_unique<StringBinding>(tableField);
        input = std::make_unique<StringInput>(&text->variable, length);
        binding = std::move(text);
    }
    binding->load();
    bindings.append(binding.release());
    return addItem(input.release(), prompt, column, row);
}

void DbForm::storeAll() {
    bindings.apply([](FieldBinding* binding) { binding->store(); });
}

void DbForm::loadAll() {
    // Values edited but not yet stored are overwritten.
    bindings.apply([](FieldBinding* binding) { binding->load(); });
}
