// Runs the built program for end-to-end tests on the private desktop of
// scripts/with-desktop: its own scratch HOME, data, config and runtime
// folders, the loopback test bridge on a free port, and its output captured.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/process.hpp"
#include "support/test_env.hpp"

namespace brivet::testing {

inline const char* kBridgeToken = "e2e-token-1234";

// The folders one program run sees. Several runs may share them (a second
// copy must find the first).
struct DesktopHome {
    ScratchDir dir;
    fs::path home() const { return dir.path() / "home"; }
    fs::path data() const { return dir.path() / "data"; }        // LOCALAPPDATA
    fs::path settings() const { return data() / "com.tamso.brivet" / "brivet.toml"; }
    fs::path runtime() const { return dir.path() / "runtime"; }  // XDG_RUNTIME_DIR (instance lock)
    DesktopHome() {
        fs::create_directories(home() / "Videos");
        fs::create_directories(data());
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all);
    }
    std::vector<std::pair<std::string, std::string>> env() const {
        return {{"HOME", home().string()},
                {"LOCALAPPDATA", data().string()},
                {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                {"XDG_DATA_HOME", (dir.path() / "xdgdata").string()},
                {"XDG_RUNTIME_DIR", runtime().string()},
                {"NO_COLOR", "1"},
                {"TZ", "UTC"},
                {"BRIVET_TEST_BRIDGE", std::string("0:") + kBridgeToken}};
    }
};

class RunningBrivet {
public:
    explicit RunningBrivet(const DesktopHome& desk, std::vector<std::pair<std::string, std::string>> extra_env = {}) {
        auto env = desk.env();
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        Command cmd{std::string(BRIVET_BINARY_DIR) + "/brivet", {}, desk.home(), std::move(env)};
        auto child = Child::spawn(cmd, {Stdio::null, Stdio::pipe, Stdio::pipe});
        if (!child) throw std::runtime_error(child.error().chained());
        child_.emplace(std::move(*child));
        out_reader_ = std::thread([this, fd = child_->take_stdout()] { pump(fd.get(), out_); });
        err_reader_ = std::thread([this, fd = child_->take_stderr()] { pump(fd.get(), err_); });
    }
    ~RunningBrivet() {
        if (child_) {
            child_->kill(SIGKILL);
            (void)child_->wait();
        }
        if (out_reader_.joinable()) out_reader_.join();
        if (err_reader_.joinable()) err_reader_.join();
    }

    // Waits until the output holds a line matching `pattern`; the match's
    // first group. nullopt when the program ended first or a minute passed.
    std::optional<std::string> wait_for_output(const std::string& pattern) {
        std::regex re(pattern);
        std::unique_lock lock(mutex_);
        std::optional<std::string> found;
        changed_.wait_for(lock, std::chrono::seconds(60), [&] {
            std::smatch m;
            if (std::regex_search(out_, m, re)) {
                found = m.size() > 1 ? m[1].str() : m[0].str();
                return true;
            }
            return ended_ == 2;
        });
        return found;
    }
    // The bridge's base address, once it listens.
    std::string bridge_base() {
        if (base_.empty()) {
            auto port = wait_for_output(R"(test bridge listening on 127\.0\.0\.1:(\d+))");
            if (!port) throw std::runtime_error("brivet's bridge did not listen:\n" + output() + errors());
            base_ = "http://127.0.0.1:" + *port + "/t/" + kBridgeToken + "/";
            port_ = *port;
        }
        return base_;
    }
    const std::string& port() {
        bridge_base();
        return port_;
    }
    pid_t pid() const { return child_->pid(); }

    std::string output() {
        std::lock_guard lock(mutex_);
        return out_;
    }
    std::string errors() {
        std::lock_guard lock(mutex_);
        return err_;
    }

private:
    void pump(int fd, std::string& into) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof(buf))) > 0) {
            std::lock_guard lock(mutex_);
            into.append(buf, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        ++ended_;
        changed_.notify_all();
    }

    std::optional<Child> child_;
    std::thread out_reader_, err_reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_, err_;
    int ended_ = 0;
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
    if (post_body) c.arg("-X").arg("POST").arg("-H").arg("Content-Type: application/json").arg("--data-binary").arg("@-");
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

}  // namespace brivet::testing
