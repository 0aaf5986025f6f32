/*
 * Runs an operator through a list of prompted fields. Form::run draws all items once, then edits
 * the current one in a loop, and the key that each edit returns decides whether the form stays,
 * moves or ends. FormItem places the console cursor and colours for its field, and the field
 * itself does the typing and stores the value. The current item is shared state: run, validateAll
 * and carryColumn all work through it, so it has to be set before a column can be carried over.
 */
#include "textui/form.h"

#include <string>

#include "textui/keyboard.h"

namespace {

constexpr int navigationKeys[] = {keycode::pageUp, keycode::up, keycode::pageDown, keycode::down};

void writeBlanks(int count) {
    if (count <= 0) return;
    const std::string blanks(static_cast<size_t>(count), ' ');
    console->writeText(blanks.data(), static_cast<std::uint16_t>(count));
}

// The navigation keys bound for the time of one run, also when an edit throws.
class NavigationBinding {
public:
    explicit NavigationBinding(Form& form) : form(form) { form.bindNavigationKeys(); }
    ~NavigationBinding() { form.unbindNavigationKeys(); }
    NavigationBinding(const NavigationBinding&) = delete;
    NavigationBinding& operator=(const NavigationBinding&) = delete;

private:
    Form& form;
};

}  // namespace

// ---------------------------------------------------------------- FormItem

FormItem::FormItem(InputField* field) : x(console->whereX()), y(console->whereY()), field(field) {}

FormItem::~FormItem() = default;

void FormItem::prepareFieldArea() {
    // The prompt's length includes the blank that addItem appends: "Name" at column 5 counts five
    // characters, so the field starts at column 10.
    const auto fieldColumn = static_cast<std::uint16_t>(x + prompt.length());
    // A negative foreground leaves the old cells as they are; a field of unlimited width has width
    // 0 and so gets no blanks either.
    if (foreground >= 0) {
        console->setForeground(foreground);
        console->setBackground(background);
        console->gotoXY(fieldColumn, y);
        writeBlanks(field->width);
    }
    console->gotoXY(fieldColumn, y);
}

void FormItem::draw() {
    console->gotoXY(x, y);
    console->writeText(prompt.data(), static_cast<std::uint16_t>(prompt.length()));
    // Saved before the field colours are set, so that the restore below keeps them out of the next
    // prompt.
    console->saveState(savedState);
    prepareFieldArea();
    field->load();
    console->writeText(field->text.data(), static_cast<std::uint16_t>(field->text.length()));
    console->restoreState(savedState);
}

int FormItem::edit() {
    console->saveState(savedState);
    // The field takes its position from the console cursor, so this has to come directly before
    // its edit.
    prepareFieldArea();
    field->edit(*getKeyboard());
    console->restoreState(savedState);
    return field->lastKey;
}

// ---------------------------------------------------------------- Form

Form::Form(std::uint8_t foreground, std::uint8_t background) : foreground(foreground), background(background) {}

Form::~Form() { items.clearAndDestroy(); }

FormItem* Form::addItem(InputField* field, const char* prompt, std::int16_t column, std::int16_t row) {
    auto* item = new FormItem(field);
    item->prompt = RWCString(prompt ? prompt : "") + " ";
    item->x = static_cast<std::uint16_t>(column);
    item->y = static_cast<std::uint16_t>(row);
    item->foreground = foreground;
    item->background = background;
    items.append(item);
    return item;
}

void Form::draw() {
    for (FormItem* item = items.first(); item != nullptr; item = static_cast<FormItem*>(item->next())) item->draw();
}

bool Form::validateAll() {
    // After a pass without objection current is null; run sets it again before it edits.
    for (current = items.first(); current != nullptr; current = static_cast<FormItem*>(current->next()))
        if (current->field->validate()) return true;
    return false;
}

void Form::bindNavigationKeys() {
    for (int key : navigationKeys) getKeyboard()->bind(key);
}

void Form::unbindNavigationKeys() {
    for (int key : navigationKeys) getKeyboard()->unbind(key);
}

FormItem* Form::previousItem(FormItem* item) {
    auto* previous = static_cast<FormItem*>(item->prev());
    return previous != nullptr ? previous : items.last();
}

FormItem* Form::nextItem(FormItem* item) {
    auto* next = static_cast<FormItem*>(item->next());
    return next != nullptr ? next : items.first();
}

// The column is cut to the field first and then to the last character of its text: column 7 in a
// field of width 5 becomes 4, and with a text of three characters 2. An empty text gives 0.
void Form::carryColumn() {
    if (!keepColumn) return;
    InputField& field = *current->field;
    int cursor = rememberedColumn;
    if (field.width > 0 && cursor >= field.width) cursor = field.width - 1;
    const int length = static_cast<int>(field.text.length());
    if (cursor >= length) cursor = length > 0 ? length - 1 : 0;
    field.cursor = cursor;
}

int Form::run(FormItem* start) {
    draw();
    const NavigationBinding binding(*this);
    current = start != nullptr ? start : items.first();
    if (current == nullptr) return 0;
    for (;;) {
        const int key = current->edit();
        InputField& field = *current->field;
        switch (key) {
            case keycode::up:
            case keycode::pageUp:
            case keycode::down:
            case keycode::pageDown:
                // A refusal leaves only the switch, so the loop edits the same item again.
                if (field.validate()) break;
                // Taken before current changes, because carryColumn applies it to the item
                // entered.
                rememberedColumn = field.cursor;
                current = (key == keycode::up || key == keycode::pageUp) ? previousItem(current) : nextItem(current);
                carryColumn();
                break;
            case keycode::enter:
                if (field.validate()) break;
                // Enter does not wrap round as the arrow keys do, hence the direct look at next
                // instead of nextItem.
                if (current->next() == nullptr) return keycode::enter;
                current = static_cast<FormItem*>(current->next());
                current->field->cursor = 0;
                break;
            default:
                return key;
        }
    }
}
