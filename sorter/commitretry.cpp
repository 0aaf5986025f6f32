#include "sorter/commitretry.h"

#include "textui/inputfield.h"
#include "textui/keyboard.h"
#include "textui/textwin.h"

bool askCommitRetry(const RWCString& listingPath, const char* reason) {
    BoxedTextWindow box(10, 9, 69, 14);
    box.setColours(15, 4);
    box.show();
    box.clear();
    box.newLine();
    box << " Unable to close " << listingPath;
    box.newLine();
    box << " " << reason;
    box.newLine();
    box << " Press any key to retry.  <ESC> to abort.";
    int key = box.readKey(new KeyReader());
    box.hide();
    return key != keycode::escape;
}
