#pragma once
// The OS/2-style system interface that the application folders call: the control-program
// calls (directory search, delete, move, copy, directories and drives), the video calls and
// the keyboard calls. On Linux, host/os2 answers them.

#include "host/os2/os2types.h"
#include "host/os2/doscalls.h"
#include "host/os2/viocalls.h"
