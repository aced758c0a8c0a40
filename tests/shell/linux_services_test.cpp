/*
 * Tests the Linux desktop services: the XDG autostart entry's text and its file under
 * XDG_CONFIG_HOME, and the instance lock that lets one process hold a folder while later ones ask
 * it to show its window. The autostart tests point XDG_CONFIG_HOME at a scratch folder through
 * ScopedEnv before any call, so autostart_folder and XdgAutostart resolve beneath it. In the lock
 * tests, the first holder must acquire and start serving before the second copy asks, and
 * releasing the first is what lets the second acquire.
 */
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "instance/single_instance.hpp"
#include "platform/linux/autostart_xdg.hpp"
#include "platform/linux/instance_lock_linux.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

TEST(AutostartEntry, QuotesTheExecutableAsTheDesktopEntrySpecAsks) {
    // The path holds a space, double quotes, a dollar sign, backquotes, a percent sign and a
    // backslash. In the expected file text, each quote, $ and ` gets a backslash, and that
    // backslash is then doubled as a string escape, so " becomes \\". A lone backslash becomes
    // four, and % becomes %%.
    std::string entry = autostart_entry("/opt/My \"Apps\"/$x`y`/100%/b\\in/brivet");
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\nName=Brivet\n"), std::string::npos);
    EXPECT_NE(entry.find("Exec=\"/opt/My \\\\\"Apps\\\\\"/\\\\$x\\\\`y\\\\`/100%%/b\\\\\\\\in/brivet\"\n"),
              std::string::npos)
        << entry;
}

TEST(Autostart, WritesAndRemovesTheEntryAndAlwaysDropsTheEarlierOne) {
    ScratchDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    fs::path folder = dir / "config" / "autostart";
    EXPECT_EQ(autostart_folder(), folder);
    fs::create_directories(folder);
    // An entry named dulo.desktop is written first; enabling must delete it while writing
    // brivet.desktop.
    ASSERT_TRUE(write_file_atomic(folder / "dulo.desktop", "old"));

    XdgAutostart autostart;
    ASSERT_TRUE(autostart.set_enabled(true));
    EXPECT_FALSE(fs::exists(folder / "dulo.desktop"));
    auto text = read_file(folder / "brivet.desktop");
    ASSERT_TRUE(text);
    // The Exec line has to name the running test binary, as /proc/self/exe resolves it, inside
    // double quotes.
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    EXPECT_NE(text->find("Exec=\"" + exe + "\"\n"), std::string::npos) << *text;

    ASSERT_TRUE(autostart.set_enabled(false));
    EXPECT_FALSE(fs::exists(folder / "brivet.desktop"));
    // Disabling when no entry exists still reports success.
    EXPECT_TRUE(autostart.set_enabled(false));  // nothing to remove is fine
}

TEST(Autostart, AFolderThatCannotBeCreatedIsReported) {
    ScratchDir dir;
    // config is a regular file here, so the autostart folder cannot be made beneath it and
    // set_enabled has to fail with that outermost message.
    ASSERT_TRUE(write_file_atomic(dir / "config", "a file"));
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    auto r = XdgAutostart().set_enabled(true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outermost(), "could not write the autostart entry");
}

TEST(InstanceLock, OnlyOneHolderAndTheSecondAsksTheFirstToShow) {
    ScratchDir dir;
    LinuxInstanceLock first(dir.path());
    ASSERT_EQ(first.try_acquire(), true);
    int shows = 0;
    // The callback counts its calls and returns true only on the first, so a later ask can see a
    // refusal.
    ASSERT_TRUE(first.serve_show_requests([&] { return ++shows == 1; }));

    LinuxInstanceLock second(dir.path());
    // The lock is taken, so acquire_single_instance asks the holder to show: the first call makes
    // shows 1 and reports that another copy runs.
    EXPECT_TRUE(acquire_single_instance(second));  // another copy runs
    EXPECT_EQ(shows, 1);
    auto outcome = second.ask_running_copy_to_show();
    // The second request makes the callback return false (shows is now 2), and that arrives as
    // no_window. The pid is this process's because both locks live in it.
    EXPECT_EQ(outcome.reply, platform::ShowReply::no_window);
    EXPECT_EQ(outcome.pid, static_cast<std::uint32_t>(::getpid()));

    first.release();
    EXPECT_EQ(second.try_acquire(), true);
}

TEST(InstanceLock, NobodyAnsweringIsReportedAsNoAnswer) {
    ScratchDir dir;
    LinuxInstanceLock holder(dir.path());
    // No serve_show_requests call is made, so nothing answers a show request.
    ASSERT_EQ(holder.try_acquire(), true);  // holds the lock but serves nothing
    LinuxInstanceLock later(dir.path());
    EXPECT_EQ(later.try_acquire(), false);
    EXPECT_EQ(later.ask_running_copy_to_show().reply, platform::ShowReply::no_answer);
    EXPECT_TRUE(acquire_single_instance(later));
}

}  // namespace
}  // namespace brivet
