/*
 * Starts an ffmpeg child with both pipes non-blocking, then moves sound through it in pieces.
 * queue appends raw float bytes to queued_, write_some hands the input pipe whatever it takes, and
 * read_some drains the output into the ADTS splitter, which pushes each whole packet into the
 * ring. sent_ marks how much of queued_ the pipe has already taken. stop closes both pipes before
 * killing and reaping the child.
 */
#include "aac/aac_stream_encoder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brivet {

namespace {

// 1 << 20 bytes is about 2.7 s of 48000 Hz stereo float sound at 8 bytes a frame.
constexpr int kInputPipeBytes = 1 << 20;

Result<void> make_non_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    // Keeps the existing flags and adds O_NONBLOCK, so a full or empty pipe gives EAGAIN instead
    // of blocking the owner thread.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return fail_os("could not make a pipe non-blocking");
    return {};
}

}  // namespace

std::vector<std::string> aac_stream_args() {
    return {"-hide_banner",
            "-loglevel",
            "error",
            "-probesize",
            "32",
            "-analyzeduration",
            "0",
            "-f",
            "f32le",
            "-ar",
            "48000",
            "-ac",
            "2",
            "-i",
            "pipe:0",
            "-c:a",
            "aac",
            "-b:a",
            "192k",
            "-flush_packets",
            "1",
            "-f",
            "adts",
            "pipe:1"};
}

AacStreamEncoder::AacStreamEncoder(Child child, UniqueFd in, UniqueFd out, size_t ring_packets)
    : child_(std::move(child)), in_(std::move(in)), out_(std::move(out)), ring_(ring_packets) {}

Result<AacStreamEncoder> AacStreamEncoder::start(size_t ring_packets) {
    Command cmd = command_for("ffmpeg");
    cmd.args = aac_stream_args();
    auto child = Child::spawn(cmd, SpawnOptions{Stdio::pipe, Stdio::pipe, Stdio::null});
    if (!child) return fail(std::move(child.error()).context("could not start the sound encoder"));
    UniqueFd in = child->take_stdin();
    UniqueFd out = child->take_stdout();
    if (!in || !out) return fail("the sound encoder's pipes are missing");
    grow_pipe(in.get(), kInputPipeBytes);
    if (auto r = make_non_blocking(in.get()); !r) return fail(r.error());
    if (auto r = make_non_blocking(out.get()); !r) return fail(r.error());
    return AacStreamEncoder(std::move(*child), std::move(in), std::move(out), ring_packets);
}

void AacStreamEncoder::queue(std::span<const float> samples) {
    // Drops the sent front once it is at least half the buffer: with 100 bytes queued and 60 sent,
    // 120 >= 100, so 60 bytes go and sent_ becomes 0.
    if (sent_ > 0 && sent_ * 2 >= queued_.size()) {
        queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(sent_));
        sent_ = 0;
    }
    const size_t at = queued_.size();
    queued_.resize(at + samples.size_bytes());
    std::memcpy(queued_.data() + at, samples.data(), samples.size_bytes());
    // The samples are interleaved stereo, so 960 floats make 480 frames.
    frames_in_ += static_cast<int64_t>(samples.size() / 2);
}

Result<void> AacStreamEncoder::write_some() {
    while (has_queued()) {
        const ssize_t n = ::write(in_.get(), queued_.data() + sent_, queued_.size() - sent_);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The pipe is full; the rest stays queued until poll reports POLLOUT again.
            if (errno == EAGAIN) return {};
            return fail_os("the sound encoder stopped taking sound");
        }
        sent_ += static_cast<size_t>(n);
    }
    queued_.clear();
    sent_ = 0;
    return {};
}

Result<void> AacStreamEncoder::read_some() {
    uint8_t buf[16384];
    for (;;) {
        const ssize_t n = ::read(out_.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return {};
            return fail_os("could not read the sound encoder's output");
        }
        // A read of 0 is end of file: ffmpeg closed its output.
        if (n == 0) return fail("the sound encoder exited");
        // The splitter keeps a partial packet across reads, so only whole packets reach the ring.
        auto r = splitter_.feed(std::span<const uint8_t>(buf, static_cast<size_t>(n)),
                                [this](std::vector<uint8_t> frame) { ring_.push(std::move(frame)); });
        if (!r) return fail(std::move(r.error()).context("the sound encoder's output"));
    }
}

void AacStreamEncoder::stop() {
    in_.reset();
    out_.reset();
    child_.kill();
    (void)child_.wait();
}

}  // namespace brivet
