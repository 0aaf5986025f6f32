#pragma once
// Inside the table engine: what the sources of the table calls share (data4.cpp open and close,
// records.cpp the record buffer and the file, locks.cpp the locks, create.cpp, cursor.cpp,
// append.cpp, pack.cpp). Only those sources include this header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "host/xbase/internal/engine.h"

namespace xbase {

// The byte that the short append lock covers: far beyond any table, so that it never meets
// the records, and inside the whole-file lock, so that the two exclude each other.
constexpr off_t appendLockOffset = 0x7FFFFFFE;
// Records read from the file in one call: a whole window, or after a jump to another record
// (or as the first read of a handle) a few of them. A table that the handle has locked as a
// whole and whose records take no more than wholeBytes is read whole at its first jump.
constexpr size_t windowBytes = 64 * 1024;
constexpr size_t jumpBytes = 4 * 1024;
constexpr size_t wholeBytes = 8 * 1024 * 1024;
// Records written to the file in one call, at most (a table locked as a whole holds back
// the records it writes until this many bytes are waiting).
constexpr size_t writeBytes = 256 * 1024;

// Every table open in this process, across environments (data4.cpp).
extern DATA4* processTables;
// A number that no earlier call gave, for DATA4::opening (images4.cpp).
long long nextOpening();

// The versions whose tables d4createLike writes: dBASE III and IV, FoxPro, Visual FoxPro
// (create.cpp).
bool writableVersion(uint8_t version);

// Opening (data4.cpp).
DATA4* openResolved(CODE4* code, const std::string& dosName, const std::string& hostPath);
bool tableCallStarts(CODE4* code, const char* call, const char* name, bool argumentsGiven, std::string& dosName);

// The record buffer and the file (records.cpp).
int fileError(DATA4* d, int number);
void blankRecordBuffer(DATA4* d);
int writeMemos(DATA4* d, bool newRecord);
uint64_t recordOffset(DATA4* d, long recNo);
int flushPending(DATA4* d);
int endPending(DATA4* d);
int writeRecord(DATA4* d, long recNo, bool appended);
int flushRecord(DATA4* d);
int refreshCount(DATA4* d);
int loadRecord(DATA4* d, long recNo);
void positionAtEnd(DATA4* d);
int writeHeaderCount(DATA4* d);

// Locks (locks.cpp).
DATA4* lockedElsewhere(DATA4* d);
int releaseLock(DATA4* d, off_t start, off_t length);
int takeLockOnNamedFile(DATA4* d, off_t start, off_t length);

}  // namespace xbase
