// The GTK drag source of the Linux layer: the URI list it offers (headless)
// and a real drag begun and cancelled on an X display.
#include "platform/linux/gtk_drag_out.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "library/file_drag.hpp"
#include "platform/linux/main_loop_thread.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;

TEST(GtkDragOut, UriListIsAbsolutePercentEncodedCrLf) {
    auto text = platform::file_uri_list({"/clips/a b.mp4", "/clips/\xC3\xA9#1.mp4"});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "file:///clips/a%20b.mp4\r\nfile:///clips/%C3%A9%231.mp4\r\n");

    auto rel = platform::file_uri_list({"x.mp4"});
    ASSERT_TRUE(rel);
    EXPECT_EQ(*rel, "file://" + (fs::current_path() / "x.mp4").string() + "\r\n");
    EXPECT_EQ(platform::file_uri_list({}).value(), "");
}

TEST(GtkDragOut, RealDragBeginsOnTheLoopAndEndsWhenCancelled) {
    if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) {
        GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
    }
    platform::claim_main_loop_thread();  // this test runs the loop itself, on its own thread
    ScratchDir dir;
    testing::spit(dir / "a.mp4", "a");
    auto drag = std::make_shared<platform::GtkDragOut>();
    ASSERT_TRUE(start_file_drag(drag, {dir / "a.mp4"}));
    EXPECT_EQ(drag->drags_in_progress(), 0);  // the command answered before the drag began
    for (int i = 0; i < 100 && drag->drags_in_progress() == 0; ++i) g_main_context_iteration(nullptr, FALSE);
    ASSERT_EQ(drag->drags_in_progress(), 1);
    drag->cancel_all();
    // A cancelled drag ends after GTK's snap-back animation; the guard only
    // keeps a broken drag from hanging the test.
    bool guard_fired = false;
    guint guard = g_timeout_add_seconds(
        20, [](gpointer flag) -> gboolean { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &guard_fired);
    while (drag->drags_in_progress() != 0 && !guard_fired) g_main_context_iteration(nullptr, TRUE);
    if (!guard_fired) g_source_remove(guard);
    EXPECT_EQ(drag->drags_in_progress(), 0);
}

}  // namespace
}  // namespace brivet
