// Only one copy of the program records at a time: a later copy asks the
// running one to bring its window to the front, then ends.
#pragma once

#include "platform/instance_lock.hpp"

namespace brivet {

// True when another copy runs (it has been asked to show itself; the caller
// exits with code 0). False when this process is now the running copy, also
// when the lock could not be taken at all (logged; start-up goes on).
bool acquire_single_instance(platform::InstanceLock& lock);

}  // namespace brivet
