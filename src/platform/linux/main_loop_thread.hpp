// The thread of the GTK main loop. GTK, GDK and WebKitGTK keep their state
// without locks and may be used from that thread alone; a call from another
// thread corrupts them quietly and crashes much later somewhere else. Every
// place where the program's own code enters them states that it runs there:
// test builds check it and end the process at the first call from another
// thread, with the thread's name and the call's place in the log.
#pragma once

#include <source_location>

namespace brivet::platform {

// Marks the calling thread as the main loop's (the one that initialises GTK
// and runs its loop).
void claim_main_loop_thread();

// Whether the calling thread is the main loop's: the one that claimed it,
// or, while none has, the one that owns GLib's default main context.
bool on_main_loop_thread();

// Test builds: logs the calling thread's name and `where`, then aborts, when
// the calling thread is not the main loop's. Other builds: nothing.
void assert_on_main_loop_thread(std::source_location where = std::source_location::current());

}  // namespace brivet::platform
