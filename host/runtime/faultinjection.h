#pragma once
// Fault injection for the tests: the one seam where a test makes the Nth file operation of
// sysio fail or ends the process at once, to prove that no crash point loses a table or a
// file. Only the test builds have it (the library varrel_sysio_faults, which a target gets
// with the property VARREL_FAULT_HOOKS); the shipped vrel_os2 and vrel_dos have neither these
// functions nor the environment variables below.
//
// Counted operations: open, write (write, pwrite, ftruncate, copyFileRange), flush (fsync, fsyncParentDir,
// fsyncRemovalDir), rename (rename, renameNoReplace, link), remove (unlink, rmdir), mkdir; read (of a stream or a copy, not pread) only when
// VARREL_FAULT_ONLY names it. Stats, locks and closes are not counted.
//
// A fault is armed either in code (armFault) or, for child processes, by the environment:
//   VARREL_FAULT_AT=N        the Nth counted operation (1-based) is the faulty one
//   VARREL_FAULT_MODE=fail   it fails with EIO and does nothing (the default)
//   VARREL_FAULT_MODE=nospace  it fails with ENOSPC (a full disk) and does nothing
//   VARREL_FAULT_MODE=exit   the process ends at once with _exit(faultExitCode)
//   VARREL_FAULT_ONLY=ops    optional comma list of kinds to count (open,write,flush,rename,remove,mkdir,read)
// VARREL_FAULT_TRACE=path appends one line per counted operation (its number, kind, path) to path.
// VARREL_FAULT_STOP_AT=N,M,... stops the process (SIGSTOP) before each of those counted
//                          operations, until another process sends SIGCONT.

namespace sysio {

enum class FaultMode { fail, noSpace, exit };
constexpr int faultExitCode = 86;

// Counted operations so far in this process.
long operationCount();
// Arm a fault for the Nth counted operation from now on (1 = the next one); 0 disarms.
void armFault(long n, FaultMode mode = FaultMode::fail);
void disarmFault();

}  // namespace sysio
