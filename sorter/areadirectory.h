#pragma once
// The directory of a file area as its tag-table row gives it (DIRPATH), checked when the area
// is loaded, before any of its files is looked at: it is the one path of a row that names
// where files are moved to and deleted from.
#include "host/rwkit/cstring.h"

// The area's directory: DIRPATH with the disk's drive letter and ":" in front (when the disk
// has a letter) and a closing "\" (added when DIRPATH lacks it). A DIRPATH of the disk's own
// drive ("C:\FILES\" on drive C) is taken as the same path without it. BaseError, its text
// naming the row (for example "row 3 (TOOLS) of C:\BBS\CTL\_TNAMES.DBF"), when DIRPATH is
// empty, names another drive, has a "." or ".." component or an empty one ("\\"), or holds a
// character that a DOS directory name cannot have (a control character or one of
// " * + , / : ; < = > ? [ ] |).
RWCString areaDirectory(const RWCString& dirPath, char driveLetter, const RWCString& row);
