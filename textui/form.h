#pragma once
// Forms: prompted input fields that the operator fills in one after the other.
//
// FormItem pairs one InputField (owned) with a prompt and a screen position; the field area
// starts right after the prompt and shows in the item's colours. Form owns an ordered list of
// items, draws them and runs the operator through them:
//   Up, PgUp      to the previous item (from the first to the last),
//   Down, PgDn    to the next item (from the last to the first),
//   Enter         to the next item at its first position; on the last item the form ends (13),
//   Esc           ends the form at once (27); so does any other key that ends a field.
// Leaving an item with Enter, Up, Down, PgUp or PgDn first asks its field's validator, which
// may keep the operator in the item; Esc leaves without it. Every edit has already stored its
// text into the field's variable, also the one that Esc ended.
//
// The navigation keys are bound on the keyboard only while the form runs.
#include <cstdint>
#include <memory>

#include "host/rwkit/cstring.h"
#include "host/rwkit/idlist.h"
#include "textui/console.h"
#include "textui/inputfield.h"

class FormItem : public RWIsvDlink {
public:
    // Prompt and field at the console cursor, field colours 4 on 7, no prompt. Takes
    // ownership of the field.
    explicit FormItem(InputField* field);
    FormItem(const FormItem&) = delete;
    FormItem& operator=(const FormItem&) = delete;
    virtual ~FormItem();

    // Prompt, field area and the field's current value; the console state is kept.
    void draw();
    // Runs the field at the cell after the prompt and returns the key that ended it.
    int edit();

    std::uint16_t x, y;        // position of the prompt
    RWCString prompt;
    int foreground = 4;        // colour of the field area; negative: colours and area left alone
    int background = 7;
    ConsoleState savedState{};
    std::unique_ptr<InputField> field;

private:
    // Field colours and blanks over the field area, then the cursor on its first cell.
    void prepareFieldArea();
};

class Form {
public:
    // Items added later take these field colours.
    Form(std::uint8_t foreground, std::uint8_t background);
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    // Deletes every item, and with it its field.
    virtual ~Form();

    // Appends an item for the field (the form takes ownership) with the prompt followed by
    // one blank, at (column, row).
    FormItem* addItem(InputField* field, const char* prompt, std::int16_t column, std::int16_t row);
    void draw();
    // Draws every item and runs from start (null: the first item); returns the key that ended
    // the form, 0 for a form without items.
    int run(FormItem* start = nullptr);
    // True at the first item whose validator keeps the operator (that item is then current).
    bool validateAll();
    // PgUp, Up, PgDn and Down end the field being edited (bound without a handler).
    void bindNavigationKeys();
    void unbindNavigationKeys();

    bool keepColumn = false;   // moving with the arrows and page keys keeps the cursor column
    std::uint8_t foreground;
    std::uint8_t background;
    int rememberedColumn = 0;
    RWTIsvDlist<FormItem> items;
    FormItem* current = nullptr;

private:
    // With keepColumn: the new current field's cursor from the column of the field left.
    void carryColumn();
    FormItem* previousItem(FormItem* item);
    FormItem* nextItem(FormItem* item);
};
