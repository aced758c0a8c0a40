// The check that GTK, GDK and WebKit are entered on the main loop's thread
// alone, as test builds carry it.
#include "platform/linux/main_loop_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/named_thread.hpp"

namespace brivet {
namespace {

[[gnu::noinline]] void enter_gtk() { platform::assert_on_main_loop_thread(); }

TEST(MainLoopThread, OnlyTheLoopsThreadMayEnterTheToolkit) {
    if (!BRIVET_TEST_BRIDGE_BUILT) GTEST_SKIP() << "the check is built into test builds (BRIVET_TEST_BRIDGE=ON) only";
    GTEST_FLAG_SET(death_test_style, "fast");  // the claim stays in the child
    // The claimed thread passes; any other ends the process, naming itself and the call.
    EXPECT_EXIT(
        {
            platform::claim_main_loop_thread();
            enter_gtk();
            start_named_thread("page-worker", enter_gtk).join();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGABRT),
        R"(off the main loop's thread: thread "page-worker" in .*enter_gtk.* \(.*main_loop_thread_test\.cpp:[0-9]+\))");
    // Before any claim, the thread that owns GLib's default context is the loop's.
    EXPECT_EXIT(
        {
            g_main_context_acquire(g_main_context_default());
            enter_gtk();
            start_named_thread("before-claim", enter_gtk).join();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGABRT), R"(thread "before-claim")");
    // Everything on the loop's own thread: the process goes on.
    EXPECT_EXIT(
        {
            platform::claim_main_loop_thread();
            for (int i = 0; i < 3; ++i) enter_gtk();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brivet
