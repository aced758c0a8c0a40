/*
 * Records which thread runs the GTK main loop in an atomic thread id: claim_main_loop_thread sets
 * it and on_main_loop_thread reads it. While the id is still the empty default, GLib's owner of
 * the default main context decides instead. assert_on_main_loop_thread acts only in test-bridge
 * builds.
 */
#include "platform/linux/main_loop_thread.hpp"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/log.hpp"
#include "base/named_thread.hpp"

namespace brivet::platform {
namespace {

std::atomic<std::thread::id> g_loop_thread{};

}  // namespace

void claim_main_loop_thread() { g_loop_thread.store(std::this_thread::get_id()); }

bool on_main_loop_thread() {
    const std::thread::id claimed = g_loop_thread.load();
    // A default-constructed id means no thread has claimed the loop yet.
    if (claimed != std::thread::id()) return claimed == std::this_thread::get_id();
    return g_main_context_is_owner(g_main_context_default()) != 0;
}

void assert_on_main_loop_thread([[maybe_unused]] std::source_location where) {
#if BRIVET_TEST_BRIDGE
    if (on_main_loop_thread()) return;
    const std::string thread = this_thread_name();
    log::error("brivet", "GTK or WebKit used off the main loop's thread: thread \"{}\" in {} ({}:{})", thread,
               where.function_name(), where.file_name(), where.line());
    // The log may be muted or go elsewhere; the test that ran the program reads standard error.
    std::fprintf(stderr, "GTK or WebKit used off the main loop's thread: thread \"%s\" in %s (%s:%u)\n", thread.c_str(),
                 where.function_name(), where.file_name(), static_cast<unsigned>(where.line()));
    // Flushed first because abort does not flush stdio buffers.
    std::fflush(stderr);
    std::abort();
#endif
}

}  // namespace brivet::platform
