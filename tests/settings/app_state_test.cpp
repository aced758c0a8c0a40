/*
 * Checks three things: a bare AppState has no recorder, read_clip_dir returns the folder set
 * through the live settings, and send_hotkey_change queues each hotkey on the channel in send
 * order.
 */
#include "main/app_state.hpp"

#include <gtest/gtest.h>

namespace brivet {
namespace {

TEST(AppState, StandsWithoutARecorderAndHandsOutTheLiveClipFolder) {
    AppState state;
    EXPECT_EQ(state.recorder, nullptr);
    state.live->update([](LiveSettings& live) { live.clip_dir = "/clips"; });
    EXPECT_EQ(read_clip_dir(state), fs::path("/clips"));
}

TEST(AppState, HotkeyChangesReachTheReceiverInOrder) {
    AppState state;
    auto [tx, rx] = make_channel<std::string>();
    state.hotkey_changes = std::move(tx);
    state.send_hotkey_change("F10");
    state.send_hotkey_change("Ctrl+F9");
    EXPECT_EQ(rx.try_recv(), std::optional<std::string>("F10"));
    EXPECT_EQ(rx.try_recv(), std::optional<std::string>("Ctrl+F9"));
    // An empty queue answers nullopt, so no extra message was sent.
    EXPECT_EQ(rx.try_recv(), std::nullopt);
}

}  // namespace
}  // namespace brivet
