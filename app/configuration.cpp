// The configuration table "CTL\_GSET.DBF" of the program directory: one record of
// REVISION N(6,3), VENSETPATH C(45) and TICAREA C(8).
#include "app/mainapp.h"
#include "database/datfield.h"
#include "foundation/baseerror.h"
#include "os2.h"
#include "host/runtime/runtime.h"
#include "host/xbase/xbase.h"

void MainApplication::loadConfiguration() {
    if (!runtime::exists(settings.name)) {
        createConfiguration();
        return;
    }
    settings.open();
    // A blank field reads as 0 and is refused; a later revision is accepted.
    if (!(settings.field("REVISION").toDouble() >= revision)) rejectRevision();
    settings.field("VENSETPATH").getText(setupPath, RWCString::both);
    settings.field("TICAREA").getText(ticArea, RWCString::both);
    settings.close();
}

void MainApplication::createConfiguration() {
    // The directory may exist already; a real failure shows in the create below.
    (void)DosCreateDir("CTL", nullptr);
    settings.addField("REVISION", 'N', 6, 3);
    settings.addField("VENSETPATH", 'C', 45, 0);
    settings.addField("TICAREA", 'C', 8, 0);
    settings.create();
    if (d4appendBlank(settings.handle) != 0) throw Error(settings.name + " cannot be written.");
    writeConfiguration();
}

void MainApplication::writeConfiguration() {
    settings.field("REVISION").assignDouble(revision);
    settings.field("VENSETPATH").setText(setupPath);
    settings.field("TICAREA").setText(ticArea);
}

void MainApplication::rejectRevision() { throw BaseError("REVISION"); }
