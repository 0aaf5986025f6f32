#pragma once
// A file name as a directory's names compare: letter case ignored, and the final dot of a
// name without any other dot ignored ("readme." names the file README). Two listed names of
// one key name one file.
#include <string>

#include "host/rwkit/cstring.h"

std::string fileKey(const RWCString& name);
