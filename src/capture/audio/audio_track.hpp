// Audio tracks: one capture thread per track reads a platform audio stream
// and hands every packet, stamped with media time, to a shared sink.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "base/error.hpp"
#include "capture/audio_types.hpp"
#include "platform/audio_source.hpp"

namespace brivet {

// A running track. Destroying the handle stops the track and waits for its
// thread (stop_audio_track).
class CaptureHandle {
public:
    CaptureHandle(std::string name, std::shared_ptr<std::atomic<bool>> stop, std::thread thread)
        : name_(std::move(name)), stop_(std::move(stop)), thread_(std::move(thread)) {}
    CaptureHandle(CaptureHandle&&) noexcept = default;
    CaptureHandle& operator=(CaptureHandle&& o) noexcept {
        if (this != &o) {
            stop();
            name_ = std::move(o.name_);
            stop_ = std::move(o.stop_);
            thread_ = std::move(o.thread_);
        }
        return *this;
    }
    ~CaptureHandle() { stop(); }

    const std::string& name() const { return name_; }

private:
    friend void stop_audio_track(CaptureHandle handle);
    void stop() {
        if (stop_) stop_->store(true);
        if (thread_.joinable()) thread_.join();
    }

    std::string name_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::thread thread_;
};

// Starts the track's thread ("audio-{name}") and returns once the thread
// reports whether capture started. `index` is passed to every on_packet.
Result<CaptureHandle> start_audio_track(std::uint64_t index, std::string name, AudioTarget kind, std::uint32_t pid,
                                        std::shared_ptr<AudioSink> sink, std::shared_ptr<platform::AudioSource> source);

// Sets the stop flag and waits for the thread to end.
void stop_audio_track(CaptureHandle handle);

// Whether a glitch count gets a warning line: the 2nd and every 50th.
constexpr bool glitch_is_reported(std::uint64_t count) { return count == 2 || (count > 0 && count % 50 == 0); }

// The name a track's thread gets: "audio-{name}", cut to the 15 bytes a
// thread name can hold without splitting a UTF-8 character.
std::string audio_thread_name(const std::string& track_name);

}  // namespace brivet
