/*
 * Opens a client context to the sound server on a threaded main loop and tears it down in reverse
 * order. open creates the loop, creates the context on the loop's API and starts the loop's
 * thread. Under the loop lock it asks to connect, then sleeps until the state callback wakes it on
 * a ready or failed state. The destructor disconnects under the lock, stops the loop and then
 * frees the context and the loop. wait_for uses the same sleep-until-woken pattern for a single
 * operation.
 */
#include "platform/linux/pulse_connection.hpp"

#include <fmt/format.h>

namespace brivet::platform::pulse {
namespace {

// Only wakes the thread waiting in open or wait_for, which rereads the state itself; the userdata
// is the loop registered below.
void on_context_state(pa_context*, void* userdata) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

}  // namespace

Result<std::unique_ptr<Connection>> Connection::open(const std::string& client_name) {
    std::unique_ptr<Connection> c(new Connection());
    c->loop_ = pa_threaded_mainloop_new();
    if (!c->loop_) return fail("could not create the sound server's event loop");
    pa_threaded_mainloop_set_name(c->loop_, "pulse-events");
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), client_name.c_str());
    if (!c->context_) return fail("could not create a sound server context");
    // Registered before the loop starts and before connecting, so no state change goes
    // unsignalled.
    pa_context_set_state_callback(c->context_, on_context_state, c->loop_);
    if (pa_threaded_mainloop_start(c->loop_) < 0) return fail("could not start the sound server's event loop");
    c->started_ = true;

    // The lock is held from connect through the wait, and pa_threaded_mainloop_wait gives it up
    // while sleeping so the event thread can run the callback. It is declared after c, so on an
    // early return it is released before c's destructor takes it again.
    Lock lock(*c);
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return fail(Error(c->last_error()).context("could not connect to the sound server"));
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(c->context_);
        if (state == PA_CONTEXT_READY) break;
        // Failed and terminated states end the wait with the context's errno as the message;
        // intermediate states loop back to wait.
        if (!PA_CONTEXT_IS_GOOD(state)) {
            return fail(Error(c->last_error()).context("could not connect to the sound server"));
        }
        pa_threaded_mainloop_wait(c->loop_);
    }
    return c;
}

// Also runs on the partial objects left by open's early returns; started_ guards every step that
// needs the running loop.
Connection::~Connection() {
    if (context_) {
        if (started_) {
            Lock lock(*this);
            // The callback is cleared first so the disconnect's state change no longer signals a
            // loop that is about to stop.
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
        }
    }
    // The Lock's scope has ended here, so the lock is not held while the event thread is stopped.
    if (loop_ && started_) pa_threaded_mainloop_stop(loop_);
    if (context_) pa_context_unref(context_);
    if (loop_) pa_threaded_mainloop_free(loop_);
}

std::string Connection::last_error() const { return pa_strerror(pa_context_errno(context_)); }

// The caller holds the lock, which the wait releases and retakes. A null op, from a request that
// failed to start, returns at once.
void Connection::wait_for(pa_operation* op) const {
    if (!op) return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
    pa_operation_unref(op);
}

}  // namespace brivet::platform::pulse
