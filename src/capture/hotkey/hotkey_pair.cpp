#include "capture/hotkey/hotkey_pair.hpp"

#include <utility>

#include "base/log.hpp"

namespace brivet {

HotkeyPair::HotkeyPair(std::unique_ptr<platform::HotkeyService> grab, std::unique_ptr<platform::HotkeyService> desktop,
                       Clock now)
    : grab_(std::move(grab)), desktop_(std::move(desktop)), now_(std::move(now)) {}

std::expected<void, platform::HotkeyFailure> HotkeyPair::register_hotkey(std::uint32_t modifiers, std::uint32_t key) {
    std::expected<void, platform::HotkeyFailure> grabbed = std::unexpected(
        platform::HotkeyFailure{platform::HotkeyFailure::Kind::refused, Error("there is no display to grab keys on")});
    if (grab_) grabbed = grab_->register_hotkey(modifiers, key);
    auto bound = desktop_->register_hotkey(modifiers, key);
    grab_registered_ = grabbed.has_value();
    desktop_registered_ = bound.has_value();
    grab_press_.reset();
    desktop_press_.reset();
    if (!bound) {
        log::warn("brivet::capture::hotkey", "the desktop's shortcut service does not deliver the shortcut{}: {:#}",
                  grabbed ? " (the key grab still does, while X11 windows have the focus)" : "", bound.error().error);
    } else if (!grabbed) {
        log::info("brivet::capture::hotkey", "no key grab for the shortcut ({:#}); the desktop delivers it",
                  grabbed.error().error);
    }
    if (grabbed || bound) return {};
    return grabbed;
}

Result<void> HotkeyPair::unregister_hotkey() {
    if (!grab_registered_ && !desktop_registered_) return fail("no hotkey is registered");
    Result<void> released;
    if (std::exchange(grab_registered_, false)) released = grab_->unregister_hotkey();
    if (std::exchange(desktop_registered_, false)) {
        auto desktop = desktop_->unregister_hotkey();
        if (released && !desktop) released = std::move(desktop);
    }
    return released;
}

std::uint32_t HotkeyPair::pump() {
    const std::uint32_t grabbed = grab_ ? grab_->pump() : 0;
    const std::uint32_t delivered = desktop_->pump();
    const TimePoint now = now_();
    return count(grabbed, now, grab_press_, desktop_press_) + count(delivered, now, desktop_press_, grab_press_);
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
    mine = now;
    return presses;
}

}  // namespace brivet
