#include "app/mainapp.h"

MainApplication::MainApplication() : revision(1.0f) {}

MainApplication::~MainApplication() = default;

MainApplication application;
