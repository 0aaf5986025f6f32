#pragma once
// The renames that both programs refuse before trying any: onto a name that is a directory,
// ends in "\" or resolves to the old name's parent (also for a name at a drive's root, whose
// parent lies outside the drive). Drive F: lies inside the directory of drive E:, so that a
// rename that escaped the drive would show there.
#include "tests/paths/tempdrive.h"

inline const char* const renamesOntoADirectory[][2] = {
    {"F:\\FILES\\A.ZIP", "F:\\FILES\\A.ZIP\\"},   {"F:\\FILES\\A.ZIP", "F:\\FILES\\A.ZIP\\.."},
    {"F:\\FILES\\A.ZIP", "F:\\FILES\\SUB\\.."},   {"F:\\FILES\\A.ZIP", "F:\\FILES\\."},
    {"F:\\FILES\\A.ZIP", "F:\\FILES\\SUB"},       {"F:\\FILES\\A.ZIP", "F:\\FILES\\SUB\\"},
    {"F:\\A.ZIP", "F:\\A.ZIP\\"},                 {"F:\\A.ZIP", "F:\\A.ZIP\\.."},
    {"F:\\FILES\\SUB", "F:\\FILES\\SUB\\"},       {"F:\\FILES\\SUB", "F:\\FILES\\SUB\\."},
};

// The files and directories that the renames above are tried on.
inline void makeRenameFixture(TempDrive& f) {
    f.makeDir("FILES/SUB");
    f.write("FILES/A.ZIP", "a");
    f.write("A.ZIP", "root");
}
