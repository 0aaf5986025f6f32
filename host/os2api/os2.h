#pragma once
// The OS/2-style system interface that the application folders call: the control-program
// calls (directory search, delete, move, copy, directories and drives), the video calls and
// the keyboard calls. Both programs compile the application against this one declaration:
// host/os2 answers the calls for vrel_os2 on POSIX and host/terminal, platform/dos answers
// them for vrel_dos on the DOS services, the BIOS and the text memory of host/pc.

#include "host/os2api/os2types.h"
#include "host/os2api/doscalls.h"
#include "host/os2api/viocalls.h"
