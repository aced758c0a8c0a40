// Listens to the events the running program sends one window's pages, over
// the test bridge's event stream (curl -N keeps the stream open).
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

#include "base/process.hpp"
#include "e2e_shell/running_brivet.hpp"

namespace brivet::testing {

class EventStream {
public:
    EventStream(RunningBrivet& app, const std::string& window) {
        Command cmd{"curl", {"-s", "-N", app.bridge_base() + "events?window=" + window}, {}, {}};
        auto child = Child::spawn(cmd, {Stdio::null, Stdio::pipe, Stdio::null});
        if (!child) throw std::runtime_error(child.error().chained());
        child_.emplace(std::move(*child));
        reader_ = std::thread([this, fd = child_->take_stdout()] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fd.get(), buf, sizeof(buf))) > 0) {
                std::lock_guard lock(mutex_);
                text_.append(buf, static_cast<std::size_t>(n));
                changed_.notify_all();
            }
        });
    }
    ~EventStream() {
        child_->kill(SIGKILL);
        (void)child_->wait();
        reader_.join();
    }

    // Waits until the stream holds a match of `pattern`; the first group (or
    // the whole match). nullopt after `patience`.
    std::optional<std::string> wait_for(const std::string& pattern,
                                        std::chrono::seconds patience = std::chrono::seconds(30)) {
        std::regex re(pattern);
        std::unique_lock lock(mutex_);
        std::optional<std::string> found;
        changed_.wait_for(lock, patience, [&] {
            std::smatch m;
            if (!std::regex_search(text_, m, re)) return false;
            found = m.size() > 1 ? m[1].str() : m[0].str();
            return true;
        });
        return found;
    }
    // Waits until the bridge has taken the stream on.
    bool opened() { return wait_for(": open").has_value(); }
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    std::optional<Child> child_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
};

}  // namespace brivet::testing
