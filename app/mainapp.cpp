#include "app/mainapp.h"

#include "database/database.h"
#include "host/rwkit/globalobject.h"

MainApplication::MainApplication() : revision(1.0f) {}

MainApplication::~MainApplication() = default;

// ---------------------------------------------------------------------------------------
// The program's global objects. The keyboard and the console build themselves first (their
// initialisers have the lowest priorities); the two initialisers below follow them, the
// database environment before the application object. Each construction registers its
// destruction at exit first, so the destructions run in the reverse order: the application
// object (the user's drive and directory made current again), the environment (every table
// still open closed), the console, the keyboard. host/rwkit/globalobject.h holds the order.

MainApplication& application = GlobalObject<MainApplication>::object();

void initApplication() { GlobalObject<MainApplication>::build(); }

namespace {

StartUp<initDatabaseEnvironment> databaseStartUp __attribute__((init_priority(startupPriority::databaseEnvironment)));
StartUp<initApplication> applicationStartUp __attribute__((init_priority(startupPriority::application)));

}  // namespace
