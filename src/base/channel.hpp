// An unbounded first-in-first-out channel. send() never blocks and fails only
// when the receiver is gone; recv() waits until a message arrives or every
// sender is gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace brivet {

// Shared through shared_ptr by every Sender and the Receiver. All fields are guarded by mutex;
// senders counts the live Sender handles that hold this state.
template <class T>
class ChannelState {
public:
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    int senders = 0;
    bool receiver_alive = true;
};

template <class T>
class Sender {
public:
    // A default Sender holds no state: send() returns false, and it is not counted.
    Sender() = default;
    explicit Sender(std::shared_ptr<ChannelState<T>> s) : s_(std::move(s)) { attach(); }
    Sender(const Sender& o) : s_(o.s_) { attach(); }
    Sender& operator=(const Sender& o) {
        if (this != &o) {
            detach();
            s_ = o.s_;
            attach();
        }
        return *this;
    }
    // The count is left as it is because the handle moves. o is left empty, so its destructor's
    // detach does nothing.
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender&& o) noexcept {
        if (this != &o) {
            detach();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    ~Sender() { detach(); }

    // False when the receiving end is gone.
    bool send(T value) const {
        if (!s_) return false;
        {
            std::lock_guard lock(s_->mutex);
            if (!s_->receiver_alive) return false;
            s_->queue.push_back(std::move(value));
        }
        // Notifying after the lock is released lets the woken receiver take the mutex at once.
        s_->ready.notify_one();
        return true;
    }

private:
    void attach() {
        if (!s_) return;
        std::lock_guard lock(s_->mutex);
        ++s_->senders;
    }
    void detach() {
        if (!s_) return;
        {
            std::lock_guard lock(s_->mutex);
            --s_->senders;
        }
        // notify_all lets a waiting recv see senders reach 0 and return nullopt instead of waiting
        // forever.
        s_->ready.notify_all();
        s_.reset();
    }
    std::shared_ptr<ChannelState<T>> s_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<ChannelState<T>> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    // Later sends fail. Messages still queued are dropped when the last handle frees the state.
    ~Receiver() {
        if (!s_) return;
        std::lock_guard lock(s_->mutex);
        s_->receiver_alive = false;
    }

    // Waits for a message; nullopt once the queue is empty and no sender is left.
    std::optional<T> recv() {
        std::unique_lock lock(s_->mutex);
        // Messages queued before the last sender left are still delivered; nullopt comes only once
        // the queue is empty too.
        s_->ready.wait(lock, [&] { return !s_->queue.empty() || s_->senders == 0; });
        return pop_locked();
    }
    // Waits at most `timeout`.
    std::optional<T> recv_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(s_->mutex);
        // nullopt here means the timeout passed with nothing queued, or that no sender is left.
        s_->ready.wait_for(lock, timeout, [&] { return !s_->queue.empty() || s_->senders == 0; });
        return pop_locked();
    }
    // Never waits.
    std::optional<T> try_recv() {
        std::lock_guard lock(s_->mutex);
        return pop_locked();
    }

private:
    std::optional<T> pop_locked() {
        if (s_->queue.empty()) return std::nullopt;
        T v = std::move(s_->queue.front());
        s_->queue.pop_front();
        return v;
    }
    std::shared_ptr<ChannelState<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    // The Sender constructor attaches, so the channel starts with one sender.
    auto s = std::make_shared<ChannelState<T>>();
    return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace brivet
