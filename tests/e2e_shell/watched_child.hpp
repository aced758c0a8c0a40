// A helper program run beside the program under test, whose standard output
// the test waits on: curl following the bridge's event stream, a stand-in
// tray host.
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

class WatchedChild {
public:
    explicit WatchedChild(const Command& cmd, bool with_input = false) {
        auto child = Child::spawn(cmd, {with_input ? Stdio::pipe : Stdio::null, Stdio::pipe, Stdio::inherit});
        if (!child) throw std::runtime_error(child.error().chained());
        child_.emplace(std::move(*child));
        if (with_input) input_ = child_->take_stdin();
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
    ~WatchedChild() {
        input_ = UniqueFd();
        child_->kill(SIGKILL);
        (void)child_->wait();
        reader_.join();
    }

    // Waits until the output holds a match of `pattern`; the first group (or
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
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }
    bool write_line(const std::string& line) {
        std::string text = line + "\n";
        return ::write(input_.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

private:
    std::optional<Child> child_;
    UniqueFd input_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
};

// The events the running program sends one window's pages, over the test
// bridge's event stream (curl -N keeps it open). Wait for ": open" before
// relying on it.
inline Command event_stream(RunningBrivet& app, const std::string& window) {
    return Command{"curl", {"-s", "-N", app.bridge_base() + "events?window=" + window}, {}, {}};
}

}  // namespace brivet::testing
