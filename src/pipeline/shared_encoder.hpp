// The encoder behind the lock that also guards the latest picture
// (FrameSlot::latest): a picture is never encoded while it is replaced, and
// the encoder is never closed during an encode.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "encode/encoder.hpp"

namespace brivet {

class SharedEncoder {
public:
    explicit SharedEncoder(std::unique_ptr<Encoder> e) : encoder_(std::move(e)) {}

    // Encodes a picture the lock guards, stamped with what `stamp(picture)`
    // answers under the same lock, so the time is chosen for the very
    // picture encoded; fails once closed.
    template <class Stamp>
    Result<std::optional<Packet>> encode(const VideoFrame& picture, Stamp&& stamp) {
        std::lock_guard lock(mutex_);
        if (!encoder_) return fail("the encoder is closed");
        return encoder_->encode_frame(picture, std::forward<Stamp>(stamp)(picture));
    }

    // Exchanges two pictures while no encode reads either.
    void exchange(VideoFrame& a, VideoFrame& b) {
        std::lock_guard lock(mutex_);
        std::swap(a, b);
    }

    // Closes the encoder once an encode under way has finished.
    void close() {
        std::lock_guard lock(mutex_);
        encoder_.reset();
    }

private:
    std::mutex mutex_;
    std::unique_ptr<Encoder> encoder_;
};

}  // namespace brivet
