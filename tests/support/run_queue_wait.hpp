// How long processes' threads wait for a processor, from the kernel's
// per-thread scheduler statistics (/proc/PID/task/TID/schedstat, second
// field, in nanoseconds). A timing check that holds only when its processes
// get the processor on time reads this over its own span: a load average is
// a minute's mean taken after the fact and misses a burst of load at the
// start, and a sum over the whole span hides a burst in the threads' steady
// small waits. So the waits are sampled, and the worst stretch counts.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace brivet::testing {

// Each live thread's summed wait so far, by thread id; empty when the
// kernel keeps no such statistics or the process is gone.
inline std::map<pid_t, long long> thread_waits(pid_t pid) {
    namespace fs = std::filesystem;
    std::map<pid_t, long long> waits;
    std::error_code ec;
    fs::directory_iterator threads(fs::path("/proc") / std::to_string(pid) / "task", ec);
    if (ec) return waits;
    for (const auto& thread : threads) {
        std::ifstream stats(thread.path() / "schedstat");
        long long on_cpu = 0, waited = 0;
        if (stats >> on_cpu >> waited) waits[static_cast<pid_t>(std::stoi(thread.path().filename()))] = waited;
    }
    return waits;
}

// Samples the waits of the given processes' threads every `every` until
// destroyed or stopped, and keeps the most any one sampling stretch added
// over all of them: about `every` when one thread could not run for the
// whole stretch.
class RunQueueWatch {
public:
    RunQueueWatch(std::vector<pid_t> pids, std::chrono::milliseconds every)
        : pids_(std::move(pids)), every_(every), thread_([this] { run(); }) {}
    ~RunQueueWatch() { stop(); }
    RunQueueWatch(const RunQueueWatch&) = delete;
    RunQueueWatch& operator=(const RunQueueWatch&) = delete;

    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    // The largest wait added in one stretch; nothing if no thread was seen.
    std::optional<std::chrono::nanoseconds> worst_stretch() const {
        std::lock_guard lock(mutex_);
        if (!seen_) return std::nullopt;
        return std::chrono::nanoseconds(worst_);
    }

private:
    void run() {
        std::map<pid_t, long long> last;  // by thread id, which no two processes share
        while (running_) {
            long long added = 0;
            bool any = false;
            for (pid_t pid : pids_) {
                for (const auto& [tid, waited] : thread_waits(pid)) {
                    any = true;
                    auto [it, fresh] = last.try_emplace(tid, waited);
                    if (!fresh) added += waited - std::exchange(it->second, waited);
                }
            }
            {
                std::lock_guard lock(mutex_);
                seen_ = seen_ || any;
                worst_ = std::max(worst_, added);
            }
            std::this_thread::sleep_for(every_);
        }
    }

    const std::vector<pid_t> pids_;
    const std::chrono::milliseconds every_;
    mutable std::mutex mutex_;
    bool seen_ = false;
    long long worst_ = 0;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

}  // namespace brivet::testing
