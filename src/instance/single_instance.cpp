/*
 * Decides whether this process goes on by trying the instance lock; when another copy holds the
 * lock, it asks that copy to show its window and logs the reply.
 */
#include "instance/single_instance.hpp"

#include "base/log.hpp"

namespace brivet {

bool acquire_single_instance(platform::InstanceLock& lock) {
    auto acquired = lock.try_acquire();
    // A lock error is logged and treated as "no other copy", so start-up is not blocked.
    if (!acquired) {
        log::warn("brivet::instance", "could not create the instance lock: {:#}", acquired.error());
        return false;
    }
    // A true value means this process now holds the lock.
    if (*acquired) return false;

    log::info("brivet::instance", "another Brivet is already running; showing it instead");
    platform::ShowOutcome outcome = lock.ask_running_copy_to_show();
    switch (outcome.reply) {
        case platform::ShowReply::shown:
            log::info("brivet::instance", "brought the running Brivet to the front");
            break;
        case platform::ShowReply::no_window:
            // The pid is logged as 0 when the reply carries none.
            log::warn("brivet::instance", "Brivet {} is running but has no window to show", outcome.pid.value_or(0));
            break;
        case platform::ShowReply::no_answer:
            log::warn("brivet::instance", "no other Brivet process found to show");
            break;
    }
    return true;
}

}  // namespace brivet
