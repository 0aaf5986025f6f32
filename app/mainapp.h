#pragma once
// The program's application object: its configuration revision, the BBS setup directory and
// the name of the area list that receives new areas. The sort engine reads the setup path and
// the area-list name straight from the one global object `application`.
#include "host/rwkit/cstring.h"

class MainApplication {
public:
    MainApplication();
    virtual ~MainApplication();

    MainApplication(const MainApplication&) = delete;
    MainApplication& operator=(const MainApplication&) = delete;

    float revision;       // configuration revision, 1.0
    RWCString setupPath;  // BBS setup directory; every BBS table path starts with it
    RWCString ticArea;    // name of the area-list table under "AREAS\"
};

extern MainApplication application;
