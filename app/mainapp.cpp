#include "app/mainapp.h"

#include <cstdlib>
#include <new>

#include "database/database.h"
#include "textui/console.h"

MainApplication::MainApplication() : revision(1.0f) {}

MainApplication::~MainApplication() = default;

// ---------------------------------------------------------------------------------------
// The program's global objects. The keyboard and the console build themselves first (their
// initialisers have the lowest priorities); the two initialisers below follow them, the
// database environment before the application object. Each construction registers its
// destruction at exit first, so the destructions run in the reverse order: the application
// object (the user's drive and directory made current again), the environment (every table
// still open closed), the console, the keyboard.

namespace {

alignas(MainApplication) unsigned char applicationStorage[sizeof(MainApplication)];
bool applicationConstructed = false;

void destroyApplication() {
    if (!applicationConstructed) return;
    applicationConstructed = false;
    reinterpret_cast<MainApplication*>(applicationStorage)->~MainApplication();
}

}  // namespace

MainApplication& application = *reinterpret_cast<MainApplication*>(applicationStorage);

void initApplication() {
    static bool started = false;
    if (started) return;
    started = true;
    std::atexit(destroyApplication);
    new (applicationStorage) MainApplication();
    applicationConstructed = true;
}

namespace {

struct DatabaseStartUp {
    DatabaseStartUp() { initDatabaseEnvironment(); }
};
struct ApplicationStartUp {
    ApplicationStartUp() { initApplication(); }
};

DatabaseStartUp databaseStartUp __attribute__((init_priority(VARREL_INIT_PRIORITY_DATABASE)));
ApplicationStartUp applicationStartUp __attribute__((init_priority(VARREL_INIT_PRIORITY_APPLICATION)));

}  // namespace
