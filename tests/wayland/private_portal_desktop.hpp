// The real portal front end with our scripted back end
// (test_screencast_backend) on a private session bus of the test's own: the
// portal's conversations without the Wayland test desktop.
#pragma once

#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/process.hpp"
#include "e2e_shell/watched_child.hpp"
#include "support/test_env.hpp"

namespace brivet::testing {

using namespace std::chrono_literals;

inline constexpr const char* kFrontEnd = "/usr/libexec/xdg-desktop-portal";

// A private session bus that starts no services on demand: what answers on
// it is what the test started.
class PrivateBus {
public:
    explicit PrivateBus(const fs::path& dir) : daemon_(start(dir)) {
        auto address = daemon_.wait_for(R"((unix:[^\n]+)\n)", 60s);
        if (!address) throw std::runtime_error("the session bus did not start: " + daemon_.errors());
        address_ = *address;
    }
    const std::string& address() const { return address_; }

private:
    static Command start(const fs::path& dir) {
        // The session bus's own policy, with an empty folder of services.
        fs::create_directories(dir / "services");
        std::ofstream(dir / "bus.conf") << "<busconfig><type>session</type><listen>unix:path=" << (dir / "bus").string()
                                        << "</listen><auth>EXTERNAL</auth><servicedir>" << (dir / "services").string()
                                        << "</servicedir><policy context=\"default\">"
                                           "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        return Command{"dbus-daemon",
                       {"--config-file=" + (dir / "bus.conf").string(), "--nofork", "--nopidfile", "--print-address=1"},
                       {},
                       {}};
    }

    WatchedChild daemon_;
    std::string address_;
};

// The real portal front end on `bus`, with our scripted back end declaring
// `interfaces` in its .portal file.
class PortalDesktop {
public:
    PortalDesktop(const PrivateBus& bus, const fs::path& dir, const std::string& interfaces)
        : backend_(Command{std::string(BRIVET_BINARY_DIR) + "/tests/wayland/test_screencast_backend",
                           {(dir / "control").string()},
                           {},
                           {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}}) {
        if (!backend_.wait_for("ready", 60s)) throw std::runtime_error("no back end: " + backend_.errors());
        // The front end reads back ends' .portal files from the data folders.
        const fs::path portals = dir / "share" / "xdg-desktop-portal" / "portals";
        fs::create_directories(portals);
        std::ofstream(portals / "brivettest.portal")
            << "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.brivettest\nInterfaces=" << interfaces
            << "\nUseIn=brivettest\n";
        front_end_.emplace(Command{kFrontEnd,
                                   {},
                                   {},
                                   {{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                    {"XDG_CURRENT_DESKTOP", "brivettest"},
                                    {"XDG_DATA_DIRS", (dir / "share").string() + ":/usr/local/share:/usr/share"},
                                    {"XDG_DESKTOP_PORTAL_DIR", portals.string()}}});
        // The front end has made its interfaces once it answers for the one
        // it always serves itself.
        for (int i = 0; i < 1200; ++i) {
            auto up =
                run_process(Command{"gdbus",
                                    {"call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
                                     "/org/freedesktop/portal/desktop", "--method",
                                     "org.freedesktop.DBus.Properties.Get", "org.freedesktop.portal.Trash", "version"},
                                    {},
                                    {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}});
            if (up && up->status.success()) return;
            if (up) last_ = up->out + up->err;
            std::this_thread::sleep_for(50ms);
        }
        throw std::runtime_error("the portal front end did not answer: " + last_ + front_end_->errors());
    }

private:
    WatchedChild backend_;
    std::optional<WatchedChild> front_end_;
    std::string last_;
};

}  // namespace brivet::testing
