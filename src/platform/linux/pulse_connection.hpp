// A connection to the sound server on its own event thread (a threaded
// main loop). Callbacks run on that thread with the loop's lock held; other
// threads take the lock (Lock) before touching the context or its streams.
#pragma once

#include <pulse/pulseaudio.h>

#include <memory>
#include <string>

#include "base/error.hpp"

namespace brivet::platform::pulse {

class Connection {
public:
    // Connects and waits until the context is ready or has failed.
    static Result<std::unique_ptr<Connection>> open(const std::string& client_name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    // The context's last error as text.
    std::string last_error() const;

    class Lock {
    public:
        explicit Lock(const Connection& c) : loop_(c.loop_) { pa_threaded_mainloop_lock(loop_); }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    // With the lock held: waits until `op` is done, then releases it.
    void wait_for(pa_operation* op) const;

private:
    Connection() = default;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool started_ = false;
};

}  // namespace brivet::platform::pulse
