#pragma once
// The main menu and its two entries, the program's interactive functions.
#include "textui/menu.h"

// "Sort TICs": one sort pass on a cleared screen (white on black), its progress lines shown
// through the screen, then "Press any key..."; after the key the screen is restored exactly.
// An error of the pass shows the red "ERROR" box instead, and the menu redraws itself.
class SortTicsItem : public MenuItem {
public:
    SortTicsItem() = default;
    ~SortTicsItem() override;
    void run() override;
};

// "Edit Configuration": the configuration screen of the global application object; its
// errors pass to the caller.
class EditConfigurationItem : public MenuItem {
public:
    EditConfigurationItem() = default;
    ~EditConfigurationItem() override;
    void run() override;
};

// The main menu at (20,8), 40 columns wide, yellow on blue, titled "Varrel Main Menu", with
// "Edit Configuration" and "Sort TICs", run until Esc.
void runMainMenu();
