// The report a fatal signal leaves in the log: which signal, the name and id
// of the thread it struck, and the backtrace, each frame as its address, the
// module it lies in with the offset into that module (what addr2line and a
// debugger read) and the nearest exported symbol. After the report the
// signal does what it did before (the default: the process ends with a core
// dump), so a crash ends the program as it always did, only no longer in
// silence.
#pragma once

namespace brivet::platform {

// Installs the report for SIGSEGV, SIGBUS, SIGILL, SIGABRT and SIGFPE, written
// to `fd` (the log's descriptor, which must stay open). Installed once, as
// early as possible, on the main thread (which gets a stack of its own for the
// report, so an overflow of its stack is reported too). Later calls change
// the descriptor only.
void install_crash_report(int fd);

}  // namespace brivet::platform
