// The save shortcut registered two ways at once: a key grab, and the
// desktop's own shortcut service. On a Wayland session the grab (through
// XWayland) sees keys only while an X11 window has the focus, the desktop's
// service whichever window has it; between them the shortcut works
// everywhere, and a press asks for one save whichever way it came.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/hotkeys.hpp"

namespace brivet {

class HotkeyPair : public platform::HotkeyService {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // A press that reaches us both ways arrives twice within this time; its
    // second report is not a press of its own.
    static constexpr std::chrono::milliseconds kSamePress{1000};

    // `grab` may be null (no display to grab keys on); `desktop` may not.
    HotkeyPair(std::unique_ptr<platform::HotkeyService> grab, std::unique_ptr<platform::HotkeyService> desktop,
               Clock now = std::chrono::steady_clock::now);

    // Registered when either way takes the shortcut; otherwise the grab's
    // failure (the desktop's is logged). While the desktop has yet to answer
    // and the grab did not take it: pending, until the desktop's answer.
    std::expected<void, platform::HotkeyFailure> register_hotkey(std::uint32_t modifiers, std::uint32_t key) override;
    Result<void> unregister_hotkey() override;
    std::uint32_t pump() override;
    std::optional<std::expected<void, platform::HotkeyFailure>> settled() override;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    // Counts `presses` reported one way; one that the other way reported a
    // moment ago is dropped.
    std::uint32_t count(std::uint32_t presses, TimePoint now, std::optional<TimePoint>& mine,
                        std::optional<TimePoint>& other);
    // The pair's outcome once the desktop's is known; says what it means.
    std::expected<void, platform::HotkeyFailure> desktop_answered(std::expected<void, platform::HotkeyFailure> bound);

    std::unique_ptr<platform::HotkeyService> grab_;
    std::unique_ptr<platform::HotkeyService> desktop_;
    Clock now_;
    // The grab's outcome at the last registration, and whether it still holds.
    std::expected<void, platform::HotkeyFailure> grabbed_;
    bool grab_registered_ = false;
    bool desktop_registered_ = false;  // bound, or being bound
    bool desktop_pending_ = false;
    std::optional<std::expected<void, platform::HotkeyFailure>> settled_;
    // The last press each way that the other way has not echoed yet.
    std::optional<TimePoint> grab_press_;
    std::optional<TimePoint> desktop_press_;
};

}  // namespace brivet
