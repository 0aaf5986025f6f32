/*
 * Connects the main menu to the program's work: each entry overrides run(), which either makes a
 * sort pass on a cleared screen or opens the configuration form of the global application object.
 * The sort entry deals with a BaseError itself, while other exceptions of the pass and all errors
 * of the form leave run(). The startup code calls showBanner before runMainMenu, so the menu box
 * stands on the drawn desktop.
 */
#include "app/menuitems.h"

#include <cstdint>
#include <iostream>

#include "app/mainapp.h"
#include "foundation/baseerror.h"
#include "foundation/numtext.h"
#include "sorter/areasorter.h"
#include "textui/console.h"
#include "textui/inputfield.h"
#include "textui/textwin.h"

SortTicsItem::~SortTicsItem() = default;

void SortTicsItem::run() {
    try {
        std::uint8_t savedScreen[Console::saveBufferBytes];
        saveScreen(savedScreen, console);
        console->setForeground(15);
        console->setBackground(0);
        console->clearRect(0, 0, 79, 24);
        AreaSorter sorter;
        sorter.run();
        std::cout << "Press any key..." << std::endl;
        readKey();
        // Reached when the pass has ended without an exception; a failed one skips both the key
        // wait and this restore.
        restoreScreen(savedScreen, console);
    } catch (const BaseError& error) {
        // Shown over the progress screen; the menu redraws the whole screen afterwards.
        showError(error);
    }
}

EditConfigurationItem::~EditConfigurationItem() = default;

void EditConfigurationItem::run() { application.editConfiguration(); }

void MainApplication::showBanner() {
    // A revision of 1.0 gives "Varrel v1.000".
    const RWCString text = RWCString("Varrel v") + doubleToText(static_cast<double>(revision), 3);
    console->drawDesktop(text.data());
}

void runMainMenu() {
    Menu menu(20, 8, 40, 14, 1);
    menu.box.setColours(14, 1);
    menu.box.setTitle("Varrel Main Menu");
    // Built after the menu, so that they go first.
    EditConfigurationItem editConfiguration;
    editConfiguration.label = "Edit Configuration";
    SortTicsItem sortTics;
    sortTics.label = "Sort TICs";
    menu.addItem(&editConfiguration);
    menu.addItem(&sortTics);
    menu.run();
}
