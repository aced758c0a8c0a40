// How far back the kept sound must reach for the pictures the replay buffer
// holds, taken from the pictures' own times: a recording whose encoder keeps
// fewer pictures than the frame rate asks for has groups of pictures that
// span longer than their nominal length, and their sound must stay as long
// as they do. The buffer moves it forward as it takes pictures and lets
// groups go; the sound rings read it, without a lock, on every packet.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>

namespace brivet {

class SoundReach {
public:
    // The media time sound captured at `now` must be kept from; none before
    // the first picture, and none once the newest picture is more than
    // `patience` older than `now`: pictures that stopped coming (an encoder
    // that hangs) must not make the sound pile up.
    std::optional<int64_t> since(int64_t now, int64_t patience) const {
        const int64_t since = since_.load(std::memory_order_acquire);
        const int64_t newest = newest_.load(std::memory_order_relaxed);
        if (since == kNone || now - newest > patience) return std::nullopt;
        return since;
    }
    // `since`: the oldest picture a save may still hold; `newest`: the newest
    // picture's time.
    void set(int64_t since, int64_t newest) {
        newest_.store(newest, std::memory_order_relaxed);
        since_.store(since, std::memory_order_release);  // a reader that sees it sees `newest` too
    }

private:
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
    std::atomic<int64_t> since_{kNone};
    std::atomic<int64_t> newest_{kNone};
};

}  // namespace brivet
