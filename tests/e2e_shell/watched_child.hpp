// A program run by an end-to-end test whose output the test waits on: the
// program under test, curl following the bridge's event stream, a stand-in
// tray host. Both output streams are read; the child is killed at the end.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/process.hpp"

namespace brivet::testing {

class WatchedChild {
public:
    explicit WatchedChild(const Command& cmd, bool with_input = false) {
        auto child = Child::spawn(cmd, {with_input ? Stdio::pipe : Stdio::null, Stdio::pipe, Stdio::pipe});
        if (!child) throw std::runtime_error(child.error().chained());
        child_.emplace(std::move(*child));
        if (with_input) input_ = child_->take_stdin();
        out_reader_ = std::thread([this, fd = child_->take_stdout()] { pump(fd.get(), out_); });
        err_reader_ = std::thread([this, fd = child_->take_stderr()] { pump(fd.get(), err_); });
    }
    ~WatchedChild() {
        input_ = UniqueFd();
        child_->kill(SIGKILL);
        (void)child_->wait();
        out_reader_.join();
        err_reader_.join();
    }

    // Waits until the standard output holds a match of `pattern`; the first
    // group (or the whole match). nullopt when the child closed its output
    // first or after `patience`.
    std::optional<std::string> wait_for(const std::string& pattern,
                                        std::chrono::seconds patience = std::chrono::seconds(30)) {
        std::regex re(pattern);
        std::unique_lock lock(mutex_);
        std::optional<std::string> found;
        changed_.wait_for(lock, patience, [&] {
            std::smatch m;
            if (std::regex_search(out_, m, re)) {
                found = m.size() > 1 ? m[1].str() : m[0].str();
                return true;
            }
            return ended_ == 2;
        });
        return found;
    }
    std::string text() {
        std::lock_guard lock(mutex_);
        return out_;
    }
    std::string errors() {
        std::lock_guard lock(mutex_);
        return err_;
    }
    bool write_line(const std::string& line) {
        std::string text = line + "\n";
        return ::write(input_.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    pid_t pid() const { return child_->pid(); }
    // Waits until the child has ended and both its streams are read whole.
    Result<ExitStatus> wait_for_end() {
        auto status = child_->wait();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ended_ == 2; });
        return status;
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
    UniqueFd input_;
    std::thread out_reader_, err_reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_, err_;
    int ended_ = 0;
};

}  // namespace brivet::testing
