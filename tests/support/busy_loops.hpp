// Busy shell loops at normal priority, standing in for a game: four per core
// this process may run on. Counting the cores the process is allowed (not
// the machine's) keeps the load the same when a run is pinned to a few.
#pragma once

#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/process.hpp"

namespace brivet::testing {

inline unsigned usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

class BusyLoops {
public:
    // Each loop ends on its own after `bound` should this process die first.
    BusyLoops(unsigned count, std::chrono::seconds bound) {
        for (unsigned i = 0; i < count; ++i) {
            Command cmd = command_for("timeout");
            cmd.args = {std::to_string(bound.count()), "sh", "-c", "while :; do :; done"};
            auto child = Child::spawn(cmd, SpawnOptions{Stdio::null, Stdio::null, Stdio::null});
            if (child) loops_.push_back(std::move(*child));
        }
    }
    // Four per usable core.
    explicit BusyLoops(std::chrono::seconds bound) : BusyLoops(4 * usable_cpus(), bound) {}
    ~BusyLoops() {
        // timeout passes the signal on to its loop, then ends.
        for (auto& c : loops_) c.kill(SIGTERM);
        for (auto& c : loops_) (void)c.wait();
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;
    size_t size() const { return loops_.size(); }

private:
    std::vector<Child> loops_;
};

}  // namespace brivet::testing
