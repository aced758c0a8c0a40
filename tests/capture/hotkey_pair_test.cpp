// The save shortcut held two ways at once (a key grab and the desktop's
// shortcut service): registered when either takes it, and one press asks
// for one save even when it arrives both ways.
#include "capture/hotkey/hotkey_pair.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brivet {
namespace {

using platform::HotkeyFailure;
using Kind = HotkeyFailure::Kind;
using namespace std::chrono_literals;

// One way of holding the shortcut: refuses with `refusal` if set; presses
// are queued by the test.
class ScriptedWay : public platform::HotkeyService {
public:
    ScriptedWay(std::vector<std::string>& log, std::string name, std::optional<Kind> refusal = std::nullopt)
        : log_(log), name_(std::move(name)), refusal_(refusal) {}
    std::expected<void, HotkeyFailure> register_hotkey(std::uint32_t, std::uint32_t) override {
        log_.push_back(name_ + " register");
        if (refusal_) return std::unexpected(HotkeyFailure{*refusal_, Error(name_ + " said no")});
        return {};
    }
    Result<void> unregister_hotkey() override {
        log_.push_back(name_ + " unregister");
        return {};
    }
    std::uint32_t pump() override { return std::exchange(presses, 0); }
    std::uint32_t presses = 0;

private:
    std::vector<std::string>& log_;
    std::string name_;
    std::optional<Kind> refusal_;
};

TEST(HotkeyPair, EitherWayThatTakesTheShortcutRegistersIt) {
    const struct {
        const char* what;
        std::optional<Kind> grab;     // the grab's refusal, if any
        bool has_grab;                // there is a display to grab keys on
        std::optional<Kind> desktop;  // the desktop's refusal, if any
        std::optional<Kind> outcome;  // the pair's failure, if any
        std::vector<std::string> released;
    } cases[] = {
        {"both take it", std::nullopt, true, std::nullopt, std::nullopt, {"grab unregister", "desktop unregister"}},
        {"another program holds the key", Kind::taken, true, std::nullopt, std::nullopt, {"desktop unregister"}},
        {"the desktop declines", std::nullopt, true, Kind::refused, std::nullopt, {"grab unregister"}},
        {"no display to grab on", std::nullopt, false, std::nullopt, std::nullopt, {"desktop unregister"}},
        {"neither takes it: the grab says why", Kind::taken, true, Kind::refused, Kind::taken, {}},
        {"no keycode, and the desktop declines", Kind::not_understood, true, Kind::refused, Kind::not_understood, {}},
        {"no display, and the desktop declines", std::nullopt, false, Kind::refused, Kind::refused, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        HotkeyPair pair(c.has_grab ? std::make_unique<ScriptedWay>(log, "grab", c.grab) : nullptr,
                        std::make_unique<ScriptedWay>(log, "desktop", c.desktop));
        auto registered = pair.register_hotkey(0, 0x78);
        EXPECT_EQ(registered.has_value(), !c.outcome) << c.what;
        if (!registered && c.outcome) {
            EXPECT_EQ(registered.error().kind, *c.outcome) << c.what;
        }
        log.clear();
        EXPECT_EQ(pair.unregister_hotkey().has_value(), !c.released.empty()) << c.what;
        EXPECT_EQ(log, c.released) << c.what;
    }
}

TEST(HotkeyPair, APressArrivingBothWaysIsOnePress) {
    // Each step: presses reported by the grab and by the desktop, then the
    // clock moves on by `later`; the presses the pair hands on at that pump.
    struct Step {
        std::uint32_t grab, desktop;
        std::uint32_t counted;
        std::chrono::milliseconds later;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"the grab alone", {{1, 0, 1, 100ms}, {1, 0, 1, 100ms}}},
        {"the desktop alone", {{0, 1, 1, 100ms}, {0, 1, 1, 100ms}}},
        {"both at one pump", {{1, 1, 1, 0ms}}},
        {"the desktop a moment after the grab", {{1, 0, 1, 40ms}, {0, 1, 0, 0ms}}},
        {"the grab a moment after the desktop", {{0, 1, 1, 300ms}, {1, 0, 0, 0ms}}},
        {"a quick second press both ways", {{1, 0, 1, 20ms}, {0, 1, 0, 150ms}, {1, 0, 1, 20ms}, {0, 1, 0, 0ms}}},
        {"the other way long after is a press of its own", {{1, 0, 1, HotkeyPair::kSamePress}, {0, 1, 1, 0ms}}},
        {"an echo counts against one press only", {{2, 1, 2, 0ms}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        auto now = std::chrono::steady_clock::time_point() + 1h;
        auto grab = std::make_unique<ScriptedWay>(log, "grab");
        auto desktop = std::make_unique<ScriptedWay>(log, "desktop");
        ScriptedWay* g = grab.get();
        ScriptedWay* d = desktop.get();
        HotkeyPair pair(std::move(grab), std::move(desktop), [&] { return now; });
        ASSERT_TRUE(pair.register_hotkey(0, 0x78));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            g->presses = s.grab;
            d->presses = s.desktop;
            EXPECT_EQ(pair.pump(), s.counted) << c.what << ", step " << i;
            now += s.later;
        }
    }
}

}  // namespace
}  // namespace brivet
