// Runs the built program for end-to-end tests on the private desktop of
// scripts/with-desktop: its own scratch HOME, data, config and runtime
// folders, the loopback test bridge on a free port, and its output captured.
#pragma once

#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/process.hpp"
#include "e2e_shell/watched_child.hpp"
#include "support/test_env.hpp"

namespace brivet::testing {

// The test bridge's token: new for every run of the tests, so no fixed
// secret opens a test build's bridge.
inline const std::string& bridge_token() {
    static const std::string token = [] {
        std::random_device random;
        std::string t;
        for (int i = 0; i < 4; ++i) t += fmt::format("{:08x}", random());
        return t;
    }();
    return token;
}

// The folders one program run sees. Several runs may share them (a second
// copy must find the first).
struct DesktopHome {
    ScratchDir dir;
    fs::path home() const { return dir.path() / "home"; }
    fs::path data() const { return dir.path() / "data"; }  // LOCALAPPDATA
    fs::path settings() const { return data() / "com.tamso.brivet" / "brivet.toml"; }
    fs::path runtime() const { return dir.path() / "runtime"; }  // XDG_RUNTIME_DIR (instance lock)
    DesktopHome() {
        fs::create_directories(home() / "Videos");
        fs::create_directories(data());
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all);
    }
    // Writes the settings file the program will load.
    bool write_settings(const std::string& toml) const {
        fs::create_directories(settings().parent_path());
        return write_file_atomic(settings(), toml).has_value();
    }
    std::vector<std::pair<std::string, std::string>> env() const {
        return {{"HOME", home().string()},
                {"LOCALAPPDATA", data().string()},
                {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                {"XDG_DATA_HOME", (dir.path() / "xdgdata").string()},
                {"XDG_RUNTIME_DIR", runtime().string()},
                {"NO_COLOR", "1"},
                {"TZ", "UTC"},
                {"BRIVET_TEST_BRIDGE", "0:" + bridge_token()}};
    }
};

class RunningBrivet {
public:
    explicit RunningBrivet(const DesktopHome& desk, std::vector<std::pair<std::string, std::string>> extra_env = {})
        : child_(command(desk, std::move(extra_env))) {}

    // The bridge's base address, once it listens (within `patience`).
    std::string bridge_base(std::chrono::seconds patience = std::chrono::seconds(60)) {
        if (base_.empty()) {
            auto port = child_.wait_for(R"(test bridge listening on 127\.0\.0\.1:(\d+))", patience);
            if (!port) throw std::runtime_error("brivet's bridge did not listen:\n" + output() + errors());
            base_ = "http://127.0.0.1:" + *port + "/t/" + bridge_token() + "/";
            port_ = *port;
        }
        return base_;
    }
    const std::string& port() {
        bridge_base();
        return port_;
    }
    pid_t pid() const { return child_.pid(); }
    // Waits until the program has ended; its output is then whole.
    Result<ExitStatus> wait_for_end() { return child_.wait_for_end(); }
    // Waits until the program's standard output (its log) matches `pattern`;
    // the first group (or the whole match), nullopt after `patience`.
    std::optional<std::string> wait_for_output(const std::string& pattern,
                                               std::chrono::seconds patience = std::chrono::seconds(60)) {
        return child_.wait_for(pattern, patience);
    }
    std::string output() { return child_.text(); }
    std::string errors() { return child_.errors(); }

private:
    static Command command(const DesktopHome& desk, std::vector<std::pair<std::string, std::string>> extra_env) {
        auto env = desk.env();
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        return Command{std::string(BRIVET_BINARY_DIR) + "/brivet", {}, desk.home(), std::move(env)};
    }

    WatchedChild child_;
    std::string base_, port_;
};

struct HttpReply {
    int status = 0;
    std::string headers;
    std::string body;
};

// One request with curl (the URL as one argument); `extra` are curl options.
inline HttpReply http(const std::string& url, std::vector<std::string> extra = {},
                      std::optional<std::string> post_body = std::nullopt) {
    ScratchDir dir;
    Command c{"curl", {"-s", "-g", "-D", (dir / "head").string(), "-o", (dir / "body").string()}, {}, {}};
    for (auto& e : extra) c.arg(e);
    if (post_body)
        c.arg("-X").arg("POST").arg("-H").arg("Content-Type: application/json").arg("--data-binary").arg("@-");
    c.arg(url);
    auto r = run_process(c, post_body ? std::optional<std::string_view>(*post_body) : std::nullopt);
    HttpReply reply;
    if (!r) return reply;
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    reply.headers = read(dir / "head");
    reply.body = read(dir / "body");
    std::smatch m;
    if (std::regex_search(reply.headers, m, std::regex(R"(HTTP/1\.1 (\d+))"))) reply.status = std::stoi(m[1]);
    return reply;
}

// Calls a command through the test bridge as a page of `window` would.
inline HttpReply invoke(RunningBrivet& app, const std::string& cmd, const std::string& args_json = "{}",
                        const std::string& window = "main") {
    return http(app.bridge_base() + "invoke", {},
                R"({"cmd":")" + cmd + R"(","args":)" + args_json + R"(,"window":")" + window + R"("})");
}

// The events the running program sends one window's pages, over the test
// bridge's event stream (curl -N keeps it open). Wait for ": open" before
// relying on it.
inline Command event_stream(RunningBrivet& app, const std::string& window) {
    return Command{"curl", {"-s", "-N", app.bridge_base() + "events?window=" + window}, {}, {}};
}

// A private session bus with the stand-in tray host on it, which clicks the
// tray menu's item labelled `label` when told to. Run the program with
// `bus_env` so its tray registers there.
class FakeTray {
public:
    FakeTray(const DesktopHome& desk, const std::string& label)
        : bus_(Command{"dbus-daemon",
                       {"--session", "--nofork", "--nopidfile", "--print-address=1",
                        "--address=unix:path=" + (desk.dir / "bus").string()},
                       {},
                       {}}) {
        auto address = bus_.wait_for(R"((unix:\S+))");
        if (!address) throw std::runtime_error("the session bus did not start: " + bus_.errors());
        bus_env = {"DBUS_SESSION_BUS_ADDRESS", *address};
        host_.emplace(
            Command{std::string(BRIVET_BINARY_DIR) + "/tests/e2e_shell/fake_tray_host", {label}, {}, {bus_env}}, true);
        if (!host_->wait_for("watching")) throw std::runtime_error("the tray host did not start: " + host_->errors());
    }
    // Waits until the program's tray icon registered: a program starting on
    // a busy machine may take a while to get there.
    bool registered(std::chrono::seconds patience = std::chrono::seconds(120)) {
        return host_->wait_for("registered", patience).has_value();
    }
    // Clicks the item once; true when the click was delivered.
    bool click() { return host_->write_line("click") && host_->wait_for(R"(clicked \d+)").has_value(); }
    std::string errors() { return host_->errors(); }

    std::pair<std::string, std::string> bus_env;

private:
    WatchedChild bus_;
    std::optional<WatchedChild> host_;
};

}  // namespace brivet::testing
