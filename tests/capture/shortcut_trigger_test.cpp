// The configured hotkey written as the trigger the desktop's shortcut portal
// is asked for.
#include "platform/linux/shortcut_trigger.hpp"

#include <gtest/gtest.h>

#include "platform/hotkeys.hpp"

namespace brivet::platform {
namespace {

// Each row gives the modifiers, a key and the trigger expected. The modifiers always come out as
// CTRL, ALT, SHIFT, LOGO in that order, however they were ORed in, followed by the key's keysym
// name: 'S' gives lowercase "s" and 0x20 gives "space".
TEST(ShortcutTrigger, ModifiersThenTheKeysymName) {
    const struct {
        std::uint32_t modifiers, key;
        const char* trigger;  // null: no trigger
    } cases[] = {
        {0, 0x78, "F9"},
        {kModControl | kModShift, 0x78, "CTRL+SHIFT+F9"},
        {kModShift | kModControl | kModAlt | kModWin, 0x87, "CTRL+ALT+SHIFT+LOGO+F24"},
        {kModAlt, 'S', "ALT+s"},
        {kModWin, '7', "LOGO+7"},
        {kModControl, 0x20, "CTRL+space"},
        {0, 0x21, "Prior"},
        {0, 0x2E, "Delete"},
        {kModControl, 0x2F, nullptr},
    };
    for (const auto& c : cases) {
        const auto trigger = shortcut_trigger(c.modifiers, c.key);
        if (!c.trigger) {
            // gtest evaluates the streamed message only when the check fails, so *trigger is read
            // only when a trigger came back.
            EXPECT_FALSE(trigger) << *trigger;
            continue;
        }
        // An ASSERT ends the whole test, not just this case, and keeps the next line from reading
        // an empty optional.
        ASSERT_TRUE(trigger) << c.trigger;
        EXPECT_EQ(*trigger, c.trigger);
    }
}

}  // namespace
}  // namespace brivet::platform
