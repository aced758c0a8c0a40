/*
 * Shows notices in the overlay window and hands them to its page. show plays the cue, stays silent
 * on screen while the main window has the focus, raises the overlay, and then either emits at once
 * or parks the newest notice until ready() drains it. The atomic ready flag and the mutex together
 * keep a notice from being lost between those two paths.
 */
#include "shell/overlay_notices.hpp"

#include <algorithm>

#include "shell/page_events.hpp"

namespace brivet {

namespace {
constexpr std::int32_t kOverlayMargin = 18;
constexpr std::uint32_t kMinWidth = 120;
constexpr std::uint32_t kMinHeight = 56;
}  // namespace

OverlayNotices::OverlayNotices(platform::WindowHost& windows, std::function<void(const std::string&)> play_cue_for_kind)
    : windows_(windows), play_cue_(std::move(play_cue_for_kind)) {}

void OverlayNotices::show(const OverlayPayload& payload) {
    // The cue plays even when the notice is then dropped because of the main window's focus or a
    // missing overlay.
    if (play_cue_) play_cue_(payload.kind);

    // The main page reports saves itself while it has the focus.
    if (windows_.has_window(kMainWindow)) {
        // When the focus cannot be learned, the notice goes ahead.
        auto focused = windows_.is_focused(kMainWindow);
        if (focused && *focused) return;
    }
    if (!windows_.has_window(kOverlayWindow)) return;

    (void)windows_.window_op(kOverlayWindow, platform::WindowOp::keep_above);
    (void)windows_.window_op(kOverlayWindow, platform::WindowOp::show);

    if (ready_.load()) {
        emit(payload);
        return;
    }
    std::lock_guard lock(pending_mutex_);
    // The page may have become ready between the test above and this lock;
    // its drain has run already, so hand the notice over now.
    if (ready_.load()) {
        emit(payload);
        return;
    }
    // Later notices overwrite earlier ones, so only the last notice before the page is ready
    // reaches it.
    pending_ = payload;  // newest wins
}

void OverlayNotices::ready() {
    // The flag is set before the lock is taken. A show that read false either parks its notice
    // before this drain or sees true when it checks again under the lock.
    ready_.store(true);
    std::lock_guard lock(pending_mutex_);
    if (pending_) {
        OverlayPayload p = std::move(*pending_);
        pending_.reset();
        emit(p);
    }
}

void OverlayNotices::hide() {
    if (windows_.has_window(kOverlayWindow)) (void)windows_.window_op(kOverlayWindow, platform::WindowOp::hide);
}

void OverlayNotices::resize(std::uint32_t width, std::uint32_t height) {
    // Sizes below 120 by 56 are raised to those values; for example, 80x40 becomes 120x56. Every
    // resize also moves the overlay back to 18 px from the top-left corner.
    if (!windows_.has_window(kOverlayWindow)) return;
    (void)windows_.set_inner_size(kOverlayWindow, std::max(width, kMinWidth), std::max(height, kMinHeight));
    (void)windows_.set_position(kOverlayWindow, kOverlayMargin, kOverlayMargin);
}

std::optional<OverlayPayload> OverlayNotices::pending() const {
    std::lock_guard lock(pending_mutex_);
    return pending_;
}

// Emits only to the overlay window, never to every window.
void OverlayNotices::emit(const OverlayPayload& payload) {
    windows_.emit(std::string(kOverlayWindow), std::string(page_event_name(PageEvent::overlay_show)),
                  to_json_text(overlay_payload_json(payload)));
}

}  // namespace brivet
