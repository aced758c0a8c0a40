/*
 * Presents a key grab and the desktop's shortcut service as one hotkey service. register_hotkey
 * tries the grab first (or records a refusal when there is none), then the desktop. When the
 * desktop answers "pending", pump later collects its answer through desktop_answered and, if the
 * grab had not taken the shortcut, keeps it for settled(). pump adds up the presses from both
 * ways, dropping a press that one way reports within kSamePress of the other way's press.
 */
#include "capture/hotkey/hotkey_pair.hpp"

#include <utility>

#include "base/log.hpp"

namespace brivet {

HotkeyPair::HotkeyPair(std::unique_ptr<platform::HotkeyService> grab, std::unique_ptr<platform::HotkeyService> desktop,
                       Clock now)
    : grab_(std::move(grab)), desktop_(std::move(desktop)), now_(std::move(now)) {}

std::expected<void, platform::HotkeyFailure> HotkeyPair::register_hotkey(std::uint32_t modifiers, std::uint32_t key) {
    using Kind = platform::HotkeyFailure::Kind;
    // Starts as a refusal so that, with no grab service, this is the failure returned when the
    // desktop fails too.
    grabbed_ = std::unexpected(platform::HotkeyFailure{Kind::refused, Error("there is no display to grab keys on")});
    if (grab_) grabbed_ = grab_->register_hotkey(modifiers, key);
    grab_registered_ = grabbed_.has_value();
    auto bound = desktop_->register_hotkey(modifiers, key);
    // Clearing old press times and any stored outcome keeps a press or answer from an earlier
    // registration from being matched against this one.
    grab_press_.reset();
    desktop_press_.reset();
    settled_.reset();
    // Only a pending answer is deferred; success and every other failure are judged at once.
    desktop_pending_ = !bound && bound.error().kind == Kind::pending;
    if (!desktop_pending_) return desktop_answered(std::move(bound));
    // Counted as registered while pending, so unregister_hotkey also releases the binding still
    // under way.
    desktop_registered_ = true;
    // The grab already holds the shortcut, so the pair is registered now; the desktop's later
    // answer is only logged.
    if (grabbed_) return {};
    // Neither way holds the shortcut yet: the caller gets the desktop's pending failure and waits
    // for settled().
    return bound;
}

std::expected<void, platform::HotkeyFailure> HotkeyPair::desktop_answered(
    std::expected<void, platform::HotkeyFailure> bound) {
    desktop_registered_ = bound.has_value();
    if (!bound) {
        log::warn("brivet::capture::hotkey", "the desktop's shortcut service does not deliver the shortcut{}: {:#}",
                  grabbed_ ? " (the key grab still does, while X11 windows have the focus)" : "", bound.error().error);
    } else if (!grabbed_) {
        log::info("brivet::capture::hotkey", "no key grab for the shortcut ({:#}); the desktop delivers it",
                  grabbed_.error().error);
    }
    // Success when either way holds the shortcut; otherwise the grab's failure is returned and the
    // desktop's is only logged.
    if (grabbed_ || bound) return {};
    return grabbed_;
}

Result<void> HotkeyPair::unregister_hotkey() {
    if (!grab_registered_ && !desktop_registered_) return fail("no hotkey is registered");
    Result<void> released;
    // std::exchange clears each flag before releasing, so a second call fails with "no hotkey is
    // registered".
    if (std::exchange(grab_registered_, false)) released = grab_->unregister_hotkey();
    if (std::exchange(desktop_registered_, false)) {
        auto desktop = desktop_->unregister_hotkey();
        // When both releases fail, the grab's error is the one returned.
        if (released && !desktop) released = std::move(desktop);
    }
    desktop_pending_ = false;
    settled_.reset();
    return released;
}

std::uint32_t HotkeyPair::pump() {
    const std::uint32_t grabbed = grab_ ? grab_->pump() : 0;
    const std::uint32_t delivered = desktop_->pump();
    if (desktop_pending_) {
        if (auto answer = desktop_->settled()) {
            desktop_pending_ = false;
            auto outcome = desktop_answered(std::move(*answer));
            // With the grab holding the shortcut, the pair was registered all along.
            if (!grab_registered_) settled_ = std::move(outcome);
        }
    }
    const TimePoint now = now_();
    // Example: the grab reports 1 press at 0 ms and sets grab_press_; the desktop reports 1 at 300
    // ms, finds grab_press_ within 1000 ms, clears it and counts 0, so one save in all.
    return count(grabbed, now, grab_press_, desktop_press_) + count(delivered, now, desktop_press_, grab_press_);
}

std::optional<std::expected<void, platform::HotkeyFailure>> HotkeyPair::settled() {
    return std::exchange(settled_, std::nullopt);
}

std::uint32_t HotkeyPair::count(std::uint32_t presses, TimePoint now, std::optional<TimePoint>& mine,
                                std::optional<TimePoint>& other) {
    if (presses == 0) return 0;
    if (other && now - *other < kSamePress) {
        // The other way's press, reported again; that report is used up.
        other.reset();
        --presses;
        if (presses == 0) return 0;
    }
    // Recorded only when presses remain after dropping the echo, so this report can swallow the
    // other way's next one.
    mine = now;
    return presses;
}

}  // namespace brivet
