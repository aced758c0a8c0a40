// GTK's folder chooser refuses at once, instead of waiting for ever, when no
// GTK loop could show it. (The chooser itself is driven by keys in the real
// program's page tests.)
#include "platform/linux/gtk_folder_picker.hpp"

#include <glib.h>
#include <gtest/gtest.h>

namespace brivet {
namespace {

TEST(GtkFolderPicker, FailsWhenNoLoopRuns) {
    platform::GtkFolderPicker picker;
    auto picked = picker.pick_folder("Pick", "/tmp");
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error().chained(), "no GTK event loop is running");
}

TEST(GtkFolderPicker, FailsOnTheLoopsOwnThread) {
    GMainContext* loop = g_main_context_default();
    ASSERT_TRUE(g_main_context_acquire(loop));
    platform::GtkFolderPicker picker;
    auto picked = picker.pick_folder("Pick", "/tmp");
    g_main_context_release(loop);
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error().chained(), "the folder picker cannot wait on the event loop's own thread");
}

}  // namespace
}  // namespace brivet
