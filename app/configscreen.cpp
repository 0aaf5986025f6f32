// The configuration screen: a window over the desktop with the form bound to the record of the
// configuration table, and the Save prompt.
#include "app/mainapp.h"
#include "textui/console.h"
#include "textui/dbform.h"
#include "textui/inputfield.h"
#include "textui/textwin.h"

bool normalizePath(RWCString& path) {
    size_t end = path.length();
    while (end > 0 && path[end - 1] == ' ') --end;
    path.resize(end);
    if (!path.isNull() && path[path.length() - 1] != '\\') path += "\\";
    return false;
}

void MainApplication::editConfiguration() {
    BoxedTextWindow window(2, 3, 77, 9);
    window.setTitle("Varrel Configuration");
    window.setColours(15, 3);

    // A table that the first run left open stays open and is used.
    settings.open();

    DbForm form(&settings, 4, 7);
    FormItem* pathItem = form.addField("VENSETPATH", "       Path to VENSETUP.EXE: ", 3, 5);
    form.addField("TICAREA", " File Area for new TIC dirs: ", 3, 6);
    pathItem->field->stringValidator = normalizePath;

    window.show();
    window.clear();
    window << " <ESC> to return";

    // The prompts take the foreground in force (the menu's) on cyan.
    console->setBackground(3);
    // Enter on the last field ends a run and leads back to the first one; only Esc (also the
    // Esc of an ended input) leaves.
    while (form.run() != keycode::escape) {
    }
    console->setBackground(1);

    BoxedTextWindow prompt(28, 4, 50, 6);
    prompt.setColours(15, 2);
    prompt.show();
    prompt.clear();
    prompt.newLine();
    prompt << " Save changes (Y/N)? ";
    // Only Y, N, y and n count; an ended input returns its Esc instead, which answers N.
    const int key = prompt.readKey(new KeyReader("YNyn"));
    if (key == 'Y' || key == 'y') {
        // Also normalises a path that was left with Esc; normalizePath always lets go, so its
        // result says nothing here.
        pathItem->field->validate();
        form.storeAll();
        settings.field("VENSETPATH").getText(setupPath, RWCString::both);
        settings.field("TICAREA").getText(ticArea, RWCString::both);
    }

    prompt.hide();
    // Writes the changed record; a failure here is an Error that ends the program.
    settings.close();
    window.hide();
}
