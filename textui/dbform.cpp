#include "textui/dbform.h"

#include <memory>

#include "foundation/baseerror.h"

namespace {

bool isTrue(char c) { return c == 'Y' || c == 'y' || c == 'T' || c == 't'; }

void storeLogical(DataField& field, bool value) { field.assignBytes(value ? "Y" : "N", 1); }

}  // namespace

FieldBinding::~FieldBinding() = default;

void StringBinding::load() { field.getText(variable, 2); }

void StringBinding::store() { field.setText(variable.data()); }

void IntegerBinding::load() {
    if (field.type() == 'L')
        variable = isTrue(field.toChar()) ? 1 : 0;
    else
        variable = field.toInt();
}

void IntegerBinding::store() {
    if (field.type() == 'L')
        storeLogical(field, variable != 0);
    else
        field.assignLong(variable);
}

void DecimalBinding::load() { variable = field.toDouble(); }

void DecimalBinding::store() { field.assignDouble(variable); }

void LogicalBinding::load() { variable = isTrue(field.toChar()); }

void LogicalBinding::store() {
    if (field.type() == 'L')
        storeLogical(field, variable);
    else
        field.assignLong(variable ? 1 : 0);
}

DbForm::DbForm(Database* table, std::uint8_t foreground, std::uint8_t background)
    : Form(foreground, background), table(table) {}

DbForm::~DbForm() { bindings.clearAndDestroy(); }

FormItem* DbForm::addField(const char* fieldName, const char* prompt, std::int16_t column, std::int16_t row) {
    if (table == nullptr) throw Error("Attempt to access invalid database.");
    DataField& tableField = table->field(fieldName);
    const int type = tableField.type();
    const int length = static_cast<int>(tableField.length());
    const int decimals = tableField.decimals();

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
    bindings.apply([](FieldBinding* binding) { binding->load(); });
}
