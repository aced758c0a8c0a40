/*
 * Runs the writer thread behind PictureWriter. submit puts one picture into the waiting slot under
 * the mutex, and run swaps it out and writes it to the pipe outside the lock. One condition
 * variable wakes either side when the slot empties or fills, when closing is flagged, or when a
 * write fails. A write failure is kept in failure_ and returned by every later submit. Destruction
 * must come last: it flags closing, lets run finish any waiting picture, joins the thread and only
 * then closes the pipe.
 */
#include "encode/fallback/picture_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/named_thread.hpp"

namespace brivet {

namespace {

// Loops because a pipe write may take only part of the buffer, and retries calls interrupted by a
// signal.
Result<void> write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error::last_os());
        }
        // A write that takes nothing is treated as an error so the loop cannot spin forever.
        if (n == 0) return fail("write accepted no bytes");
        data += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

}  // namespace

Result<std::unique_ptr<PictureWriter>> PictureWriter::start(UniqueFd pipe) {
    std::unique_ptr<PictureWriter> w(new PictureWriter(std::move(pipe)));
    try {
        // The thread gets a raw pointer; this stays valid because the destructor joins the thread
        // before the object goes away.
        w->thread_ = start_named_thread("encode-write", [raw = w.get()] { raw->run(); });
    } catch (const std::system_error& e) {
        // When spawning throws, w is destroyed with no joinable thread, so its destructor only
        // closes the pipe.
        return fail(Error::os(e.code().value()).context("could not spawn the encoder writer"));
    }
    return w;
}

PictureWriter::~PictureWriter() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    // The pipe is closed only after the join, so the last waiting picture is fully written before
    // the reader sees end of input.
    pipe_.reset();
}

Result<void> PictureWriter::submit(std::span<const uint8_t> picture) {
    std::unique_lock lock(mutex_);
    // Blocks while a picture still waits. This is the back-pressure that keeps at most one picture
    // queued behind the one being written.
    changed_.wait(lock, [&] { return !has_waiting_ || failure_; });
    if (failure_) return fail(*failure_);
    waiting_.assign(picture.begin(), picture.end());  // reuses the buffer: same size every time
    has_waiting_ = true;
    lock.unlock();
    changed_.notify_all();
    return {};
}

void PictureWriter::run() {
    std::vector<uint8_t> writing;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Closing alone does not end the loop while a picture waits, so a picture handed over
            // just before destruction is still written.
            changed_.wait(lock, [&] { return has_waiting_ || closing_; });
            if (!has_waiting_) return;  // closing with nothing left to write
            // The swap hands run's previous buffer back to waiting_, so the next submit reuses its
            // capacity.
            std::swap(writing, waiting_);
            has_waiting_ = false;
        }
        // Wakes a submit that was waiting for the slot to empty.
        changed_.notify_all();
        if (auto r = write_all(pipe_.get(), writing.data(), writing.size()); !r) {
            std::lock_guard lock(mutex_);
            failure_ = r.error();
            changed_.notify_all();
            return;
        }
    }
}

}  // namespace brivet
