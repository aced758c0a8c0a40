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
// and a later answer (for a `refusal` of Kind::pending) are queued by the test.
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
    std::optional<std::expected<void, HotkeyFailure>> settled() override { return std::exchange(answer, std::nullopt); }
    std::uint32_t presses = 0;
    std::optional<std::expected<void, HotkeyFailure>> answer;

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

TEST(HotkeyPair, ADesktopThatAnswersLaterSettlesThePairOnlyWhereTheGrabDidNotTakeTheShortcut) {
    const struct {
        const char* what;
        std::optional<Kind> grab;     // the grab's refusal, if any
        bool has_grab;                // there is a display to grab keys on
        bool desktop_binds;           // the desktop's later answer
        bool registered;              // the pair's answer at once (otherwise pending)
        std::optional<Kind> settled;  // the pair's later outcome: none, success (nullopt below) or this failure
        bool settles;                 // whether a later outcome is handed over at all
        std::vector<std::string> released;
    } cases[] = {
        {"the grab holds it; the desktop binds it",
         std::nullopt,
         true,
         true,
         true,
         std::nullopt,
         false,
         {"grab unregister", "desktop unregister"}},
        {"the grab holds it; the desktop declines",
         std::nullopt,
         true,
         false,
         true,
         std::nullopt,
         false,
         {"grab unregister"}},
        {"no display; the desktop binds it",
         std::nullopt,
         false,
         true,
         false,
         std::nullopt,
         true,
         {"desktop unregister"}},
        {"no display; the desktop declines", std::nullopt, false, false, false, Kind::refused, true, {}},
        {"another program holds the key; the desktop binds it",
         Kind::taken,
         true,
         true,
         false,
         std::nullopt,
         true,
         {"desktop unregister"}},
        {"another program holds the key; the desktop declines: the grab says why",
         Kind::taken,
         true,
         false,
         false,
         Kind::taken,
         true,
         {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        auto desktop = std::make_unique<ScriptedWay>(log, "desktop", Kind::pending);
        ScriptedWay* d = desktop.get();
        HotkeyPair pair(c.has_grab ? std::make_unique<ScriptedWay>(log, "grab", c.grab) : nullptr, std::move(desktop));
        auto registered = pair.register_hotkey(0, 0x78);
        EXPECT_EQ(registered.has_value(), c.registered) << c.what;
        if (!registered) {
            EXPECT_EQ(registered.error().kind, Kind::pending) << c.what;
        }
        EXPECT_EQ(pair.pump(), 0u) << c.what;
        EXPECT_FALSE(pair.settled()) << c.what << ": the desktop has not answered";
        if (c.desktop_binds) {
            d->answer.emplace();
        } else {
            d->answer = std::unexpected(HotkeyFailure{Kind::refused, Error("declined")});
        }
        EXPECT_EQ(pair.pump(), 0u) << c.what;
        const auto settled = pair.settled();
        EXPECT_EQ(settled.has_value(), c.settles) << c.what;
        if (settled) {
            EXPECT_EQ(settled->has_value(), !c.settled) << c.what;
            if (!settled->has_value() && c.settled) {
                EXPECT_EQ(settled->error().kind, *c.settled) << c.what;
            }
        }
        EXPECT_FALSE(pair.settled()) << c.what << ": handed over once";
        log.clear();
        EXPECT_EQ(pair.unregister_hotkey().has_value(), !c.released.empty()) << c.what;
        EXPECT_EQ(log, c.released) << c.what;
    }
}

TEST(HotkeyPair, ABindingStillAwaitedIsWithdrawnByAChange) {
    std::vector<std::string> log;
    auto desktop = std::make_unique<ScriptedWay>(log, "desktop", Kind::pending);
    ScriptedWay* d = desktop.get();
    HotkeyPair pair(std::make_unique<ScriptedWay>(log, "grab"), std::move(desktop));
    ASSERT_TRUE(pair.register_hotkey(0, 0x78));
    ASSERT_TRUE(pair.unregister_hotkey());
    EXPECT_EQ(log,
              (std::vector<std::string>{"grab register", "desktop register", "grab unregister", "desktop unregister"}));
    // An answer the withdrawn binding left behind is not the pair's.
    d->answer = std::unexpected(HotkeyFailure{Kind::refused, Error("declined")});
    EXPECT_EQ(pair.pump(), 0u);
    EXPECT_FALSE(pair.settled());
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
