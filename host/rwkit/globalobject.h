#pragma once
// The program's global objects: the one object of a type in static storage, and the table of
// their start-up priorities, which orders their construction across translation units.
//
// Start-up order. Each global object is built before main by a static initialiser (StartUp
// below) with its priority from this table (GCC's init_priority; the lower value first). The
// initialiser registers the object's destruction at exit before it builds the object, so at
// exit the objects go in the reverse order, and only a completed construction is undone.
#include <cstdlib>
#include <new>

namespace startupPriority {
// host/terminal: standard output set up for line mode before anything writes; at exit, after
// every object below is gone (their destructors may still draw), the terminal given back.
constexpr int standardOutput = 1100;
constexpr int keyboard = 1101;             // textui: the one keyboard
constexpr int console = 1102;              // textui: the one console
constexpr int databaseEnvironment = 1103;  // database: the engine environment
constexpr int application = 1104;          // app: the application object
}  // namespace startupPriority

// The one object of type T. Its place is static storage with a fixed address, there from
// before any constructor runs to after every destructor, so references to it can be bound
// statically; it holds the object from build (or the first lasting) on.
template <class T>
class GlobalObject {
public:
    static constexpr T& object() { return storage.object; }
    static bool built() { return isBuilt; }

    // Registers the object's destruction at exit, then builds it; nothing while it is there.
    static void build() {
        if (isBuilt) return;
        std::atexit(destroy);
        new (&storage.object) T();
        isBuilt = true;
    }

    // Built on first use and never destroyed: still there while the program's other static
    // objects are torn down at exit.
    static T& lasting() {
        if (!isBuilt) {
            new (&storage.object) T();
            isBuilt = true;
        }
        return storage.object;
    }

private:
    // Holds the object without building it, so that the storage is constant-initialised.
    union Storage {
        constexpr Storage() : unused() {}
        ~Storage() {}
        char unused;
        T object;
    };

    static void destroy() {
        if (!isBuilt) return;
        isBuilt = false;
        storage.object.~T();
    }

    static inline Storage storage;
    static inline bool isBuilt = false;
};

// The static initialiser of a global object, defined at namespace scope with its priority:
//     StartUp<initKeyboard> keyboardStartUp __attribute__((init_priority(startupPriority::keyboard)));
template <void (*init)()>
struct StartUp {
    StartUp() { init(); }
};
