#pragma once
// Numbered menus: a list of entries in a framed box on the desktop.
//
// The operator runs an entry with its digit, or moves the highlight with Up and Down (the
// highlight wraps around at both ends) and presses Enter; after every action the whole screen
// (desktop, frame, entries) is drawn again, and the menu waits for the next key until Esc.
//
// MenuItem is an entry: a label and one action. Menu is itself a MenuItem, so a menu can be an
// entry of another menu. A menu does not own its entries: the caller keeps them alive while
// the menu runs and destroys them itself.
//
// Layout: entry n (from 1) is written at (left + 2, top + 1 + n) as the digit, ". " and the
// label; the frame spans (left, top)-(left + width - 1, top + count + 3), one empty row above
// and below the entries. The highlighted entry is drawn in 15 on 7.
#include <cstdint>

#include "host/rwkit/cstring.h"
#include "host/rwkit/idlist.h"
#include "textui/box.h"

class Menu;

class MenuItem : public RWIsvDlink {
public:
    MenuItem() = default;
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;
    // An entry that goes while it is still in a menu takes itself out of it first, so that
    // entries and menu may go in either order.
    virtual ~MenuItem();

    // The entry's action.
    virtual void run() = 0;

    RWCString label;   // the text shown for the entry

private:
    friend class Menu;
    Menu* menu = nullptr;   // the menu that holds the entry
};

class Menu : public MenuItem {
public:
    static constexpr std::uint8_t highlightForeground = 15;
    static constexpr std::uint8_t highlightBackground = 7;
    // At most nine entries, one digit each.
    static constexpr int maximumEntries = 9;

    // No entries; the frame gets the entries' colours. Nothing is drawn.
    Menu(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint8_t foreground,
         std::uint8_t background);
    // Forgets the entries without deleting them.
    ~Menu() override;

    // Appends an entry (the caller keeps ownership). Entries beyond the ninth, and an entry
    // that is in a menu already, are not taken.
    void addItem(MenuItem* item);
    // Starts on the first entry and runs the menu until Esc (or the end of the input, which
    // reads as Esc). An exception from an action leaves the menu.
    void run() override;
    // Desktop, frame and entries.
    void redraw();
    // The entries only; hides the cursor and leaves the entries' colours in force.
    void drawItems();
    // Runs entry n (from 1) and redraws; nothing when there is no such entry.
    void select(std::int16_t n);

    Box box;   // the frame; its title is the menu's title

private:
    friend class MenuItem;
    // Takes an entry that is going out of the list.
    void forget(MenuItem* item);
    // One entry's digit, ". " and label at its row, highlighted or in the entries' colours.
    void drawEntry(const MenuItem* item, int n, bool highlighted);
    void runCurrent();
    void moveHighlight(bool down);

    RWTIsvDlist<MenuItem> items;
    MenuItem* current = nullptr;
    std::int16_t number = 0;
    std::uint16_t left, top;
    std::uint8_t foreground, background;
    std::uint16_t width;
};
