/*
 * Draws a numbered menu and turns keys into entry actions. run is the loop: it reads a key, and
 * digits, Enter and the arrows lead to select, runCurrent and moveHighlight. These share current,
 * the highlighted entry, and number, its position from 1; the two must change together, because
 * drawing compares number while Enter runs current. An entry and its menu point at each other, and
 * both destructors cut that tie.
 */
#include "textui/menu.h"

#include "textui/console.h"
#include "textui/inputfield.h"

MenuItem::~MenuItem() {
    if (menu != nullptr) menu->forget(this);
}

Menu::Menu(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint8_t foreground,
           std::uint8_t background)
    : left(left), top(top), foreground(foreground), background(background), width(width) {
    box.setColours(foreground, background);
}

// Clears each entry's back pointer, so that an entry destroyed later does not call forget on a
// menu that is gone.
Menu::~Menu() {
    while (MenuItem* item = items.removeFirst()) item->menu = nullptr;
}

void Menu::addItem(MenuItem* item) {
    if (item == nullptr || item->isLinked() || items.entries() >= static_cast<size_t>(maximumEntries)) return;
    items.append(item);
    item->menu = this;
}

void Menu::forget(MenuItem* item) {
    items.removeReference(item);
    item->menu = nullptr;
    if (current == item) {
        current = items.first();
        number = current != nullptr ? 1 : 0;
    }
}

void Menu::redraw() {
    console->drawDesktop(nullptr);
    // With top 5 and three entries the frame ends at row 11: the entries take rows 7 to 9, with
    // rows 6 and 10 empty.
    box.setPosition(left, top, static_cast<std::uint16_t>(left + width - 1),
                    static_cast<std::uint16_t>(top + items.entries() + 3));
    box.draw();
    drawItems();
}

void Menu::drawEntry(const MenuItem* item, int n, bool highlighted) {
    console->setForeground(highlighted ? highlightForeground : foreground);
    console->setBackground(highlighted ? highlightBackground : background);
    console->gotoXY(static_cast<std::uint16_t>(left + 2), static_cast<std::uint16_t>(top + 1 + n));
    // One digit is enough because addItem stops at nine entries.
    const char digit = static_cast<char>('0' + n);
    console->writeText(&digit, 1);
    console->writeText(". ", 2);
    console->writeText(item->label.data(), static_cast<std::uint16_t>(item->label.length()));
    console->setForeground(foreground);
    console->setBackground(background);
}

void Menu::drawItems() {
    console->setCursorShape(Console::hiddenCursor);
    console->setForeground(foreground);
    console->setBackground(background);
    int n = 1;
    for (const MenuItem* item = items.first(); item != nullptr; item = static_cast<const MenuItem*>(item->next()), ++n)
        drawEntry(item, n, n == number);
}

void Menu::select(std::int16_t n) {
    // A digit beyond the last entry is ignored here, so run need not check it.
    if (n < 1 || static_cast<size_t>(n) > items.entries()) return;
    number = n;
    current = items.at(static_cast<size_t>(n - 1));
    current->run();
    redraw();
}

void Menu::runCurrent() {
    if (current == nullptr) return;
    current->run();
    redraw();
}

// Repaints just the two rows involved. With three entries, Down on entry 3 finds no next one and
// goes to entry 1; Up on entry 1 goes to entry 3.
void Menu::moveHighlight(bool down) {
    if (current == nullptr) return;
    const auto count = static_cast<std::int16_t>(items.entries());
    drawEntry(current, number, false);
    if (down) {
        MenuItem* next = static_cast<MenuItem*>(current->next());
        current = next != nullptr ? next : items.first();
        number = next != nullptr ? static_cast<std::int16_t>(number + 1) : 1;
    } else {
        MenuItem* previous = static_cast<MenuItem*>(current->prev());
        current = previous != nullptr ? previous : items.last();
        number = previous != nullptr ? static_cast<std::int16_t>(number - 1) : count;
    }
    drawEntry(current, number, true);
}

void Menu::run() {
    current = items.first();
    number = current != nullptr ? 1 : 0;
    redraw();
    for (;;) {
        const int key = readKey();
        if (key == keycode::escape) return;
        if (key >= '1' && key <= '9')
            select(static_cast<std::int16_t>(key - '0'));
        else if (key == keycode::enter)
            runCurrent();
        else if (key == keycode::up)
            moveHighlight(false);
        else if (key == keycode::down)
            moveHighlight(true);
    }
}
