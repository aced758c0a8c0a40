// Whether capture is paused: false at every start, never saved. While it is
// set, arriving frames are dropped, so the pacer keeps encoding the last
// picture; sound goes on. The recorder's frame slot reads it; the pages set it.
#pragma once

#include <atomic>

namespace brivet {

class PausedFlag {
public:
    void set(bool paused) { paused_.store(paused); }
    bool is_set() const { return paused_.load(); }

private:
    std::atomic<bool> paused_{false};
};

}  // namespace brivet
