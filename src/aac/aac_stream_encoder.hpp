// One AAC stream encoded while the recording runs: an ffmpeg child reads
// float PCM on its input and writes ADTS frames on its output, which land in
// a packet ring. The pipes are non-blocking; one owner thread moves the bytes
// (write_some, read_some) when poll says they can move, so a slow or stuck
// encoder never holds up the capture threads that queue the sound.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "aac/aac_packet_ring.hpp"
#include "aac/adts_frames.hpp"
#include "base/error.hpp"
#include "base/process.hpp"
#include "base/unique_fd.hpp"

namespace brivet {

// The encoder's arguments: 48000 Hz stereo 32-bit float in, AAC at 192 kb/s
// out, every packet flushed as soon as it is made. The input is read without
// probing, so the first packets come out after about 50 ms of sound.
std::vector<std::string> aac_stream_args();

class AacStreamEncoder {
public:
    // Starts ffmpeg; the ring keeps the newest `ring_packets` packets.
    static Result<AacStreamEncoder> start(size_t ring_packets);

    int input_fd() const { return in_.get(); }
    int output_fd() const { return out_.get(); }

    // Queues interleaved stereo samples for the encoder.
    void queue(std::span<const float> samples);
    bool has_queued() const { return sent_ < queued_.size(); }
    size_t queued_bytes() const { return queued_.size() - sent_; }
    // Frames handed to queue() so far.
    int64_t frames_in() const { return frames_in_; }

    // Writes what the pipe takes now.
    Result<void> write_some();
    // Reads what ffmpeg has written and files the whole packets; fails when
    // ffmpeg closed its output or broke the framing.
    Result<void> read_some();

    const AacPacketRing& packets() const { return ring_; }
    // See AacPacketRing::keep_from; `frame` counts the input frames.
    void keep_packets_from(int64_t frame) { ring_.keep_from(frame); }

    // Stops ffmpeg (the pipes close, the child is killed and reaped).
    void stop();

private:
    AacStreamEncoder(Child child, UniqueFd in, UniqueFd out, size_t ring_packets);

    Child child_;
    UniqueFd in_;
    UniqueFd out_;
    std::vector<uint8_t> queued_;
    size_t sent_ = 0;
    int64_t frames_in_ = 0;
    AdtsSplitter splitter_;
    AacPacketRing ring_;
};

}  // namespace brivet
