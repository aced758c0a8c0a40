// The lock that lets one copy of the program run per user, and the channel
// through which a later copy asks the running one to show its window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/error.hpp"

namespace brivet::platform {

enum class ShowReply {
    shown,      // the running copy brought its window to the front
    no_window,  // it runs but has no window to show
    no_answer,  // nothing answered
};

struct ShowOutcome {
    ShowReply reply = ShowReply::no_answer;
    std::optional<std::uint32_t> pid;  // the running copy's process id, when known
};

class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // True when this process now holds the lock; false when another copy
    // holds it. Atomic: two copies started at once cannot both win.
    virtual Result<bool> try_acquire() = 0;
    // Lets the lock go (before starting a new copy of this program).
    virtual void release() = 0;
    // Asks the copy that holds the lock to show its main window.
    virtual ShowOutcome ask_running_copy_to_show() = 0;
    // Answers later copies' requests on a thread of its own; `show` returns
    // whether a window was shown.
    virtual Result<void> serve_show_requests(std::function<bool()> show) = 0;
};

}  // namespace brivet::platform
