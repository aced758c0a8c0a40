// The application handle of the running program: events go to the pages of
// the desktop's windows, notices to the overlay.
#pragma once

#include <functional>
#include <string>

#include "platform/cue_player.hpp"
#include "platform/opener.hpp"
#include "platform/window_host.hpp"
#include "shell/app_handle.hpp"
#include "shell/overlay_notices.hpp"

namespace brivet {

// Implements AppHandle over the window host, opener and cue player, which it holds by reference,
// so they must outlive it. Every overlay call is routed through the one OverlayNotices it owns.
class DesktopApp : public AppHandle {
public:
    DesktopApp(platform::WindowHost& windows, platform::Opener& opener, platform::CuePlayer& cue_player,
               std::function<void(const std::string& kind)> play_cue_for_kind, std::function<void()> restart)
        : windows_(windows),
          opener_(opener),
          cue_player_(cue_player),
          notices_(windows, std::move(play_cue_for_kind)),
          restart_(std::move(restart)) {}

    // A nullopt target sends the event to every window, with the payload as compact JSON text.
    void emit_event(PageEvent event, const OrderedJson& payload) override {
        windows_.emit(std::nullopt, std::string(page_event_name(event)), to_json_text(payload));
    }
    void show_overlay(const OverlayPayload& payload) override { notices_.show(payload); }

    platform::WindowHost* windows() override { return &windows_; }
    platform::Opener* opener() override { return &opener_; }
    platform::CuePlayer* cue_player() override { return &cue_player_; }
    void overlay_ready() override { notices_.ready(); }
    void hide_overlay() override { notices_.hide(); }
    void resize_overlay(std::uint32_t width, std::uint32_t height) override { notices_.resize(width, height); }
    // When no restart function was given, this does nothing and returns, as in the headless case.
    void restart() override {
        if (restart_) restart_();
    }

    // Gives callers access to the notice state, such as is_ready and pending.
    OverlayNotices& notices() { return notices_; }

private:
    platform::WindowHost& windows_;
    platform::Opener& opener_;
    platform::CuePlayer& cue_player_;
    OverlayNotices notices_;
    std::function<void()> restart_;
};

}  // namespace brivet
