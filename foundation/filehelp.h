#pragma once
// File helpers of the foundation library.

// Deletes every ordinary file (read-only and archived ones included; no hidden or system
// files, no directories) of the directory that matches the wildcard pattern. An empty
// directory text means the current directory. A file that cannot be removed is passed over.
void deleteMatchingFiles(const char* directory, const char* pattern);
