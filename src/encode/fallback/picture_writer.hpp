// Feeds pictures into the encoder's input pipe from a thread of its own
// ("encode-write"), so an encode tick hands its picture over and goes on
// while ffmpeg is still busy with the one before: a pipe holds less than one
// picture, and a write that waited for ffmpeg's encode would make the tick
// late. One picture may wait beside the one being written; a further
// hand-over waits for the writer, so a slow encoder still holds the caller
// back rather than piling pictures up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "base/unique_fd.hpp"

namespace brivet {

class PictureWriter {
public:
    // Starts the writer thread on `pipe`.
    static Result<std::unique_ptr<PictureWriter>> start(UniqueFd pipe);
    // Writes what still waits, then closes the pipe and joins the thread.
    ~PictureWriter();
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    // Copies `picture` for the writer, waiting while another one still waits.
    // Fails, with the cause, once a write has failed.
    Result<void> submit(std::span<const uint8_t> picture);

private:
    explicit PictureWriter(UniqueFd pipe) : pipe_(std::move(pipe)) {}
    void run();

    UniqueFd pipe_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> waiting_;  // guarded by mutex_
    bool has_waiting_ = false;      // guarded by mutex_
    bool closing_ = false;          // guarded by mutex_
    std::optional<Error> failure_;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace brivet
