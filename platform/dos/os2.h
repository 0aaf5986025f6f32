#pragma once
// The OS/2-style system interface of the DOS program: the control-program, video and
// keyboard calls that the application folders make, with the names, arguments and results
// of OS/2's, answered by this layer on the DOS services, the BIOS and the colour text memory
// of the machine (host/pc). The DOS program's directory search does not come through here:
// it uses the run-time library's DOS find-first and find-next, so DosFindFirst and
// DosFindNext are not supplied.
#include "platform/dos/os2types.h"
#include "platform/dos/doscalls.h"
#include "platform/dos/viocalls.h"
