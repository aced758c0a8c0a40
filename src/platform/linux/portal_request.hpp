// One portal request under way. A portal method returns a Request object at
// once; the outcome comes later as that Request's Response signal, or never:
// a desktop may hang, or keep its dialog open for as long as nobody answers
// it. Every wait therefore has a bound, and a request given up on is closed
// so the desktop can take its dialog away.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "platform/linux/c_handles.hpp"

namespace brivet::platform::portal {

// How one portal's failures read.
struct PortalTexts {
    const char* missing;     // nobody answers for the portal or its interface
    const char* refused;     // the user or the desktop said no
    const char* name;        // the portal as a sentence names it: "the screen-sharing portal"
    const char* unanswered;  // the user never answered the desktop's question
};

// Who answers a request.
enum class Answerer {
    desktop,  // the desktop itself, at once: nobody is asked
    user,     // the user, in the desktop's own dialog (a screen picker, a confirmation)
};

// How long the portal's answers may take.
struct PortalWaits {
    // Long enough to read a dialog, look for the right screen and choose.
    std::chrono::milliseconds user = std::chrono::minutes(5);
    // A desktop busy with a game still answers within seconds.
    std::chrono::milliseconds desktop = std::chrono::seconds(20);

    std::chrono::milliseconds of(Answerer who) const { return who == Answerer::user ? user : desktop; }
};

// The failure of a wait that ran out: `what` (a method, or what a call was
// for) of the portal `texts` describes had no answer within `bound`.
Error no_answer(const PortalTexts& texts, const std::string& what, Answerer who, std::chrono::milliseconds bound);

// A D-Bus error that means nobody answers for the portal (or for the
// interface asked for) on this bus.
bool is_missing_portal(const GError* e);

class PendingRequest {
public:
    // The Response's results, or why there are none.
    using Done = std::function<void(Result<GVariantRef>)>;

    // Calls `method` of `interface` with `args` (a floating reference, taken
    // over); its Request object is `path` on `bus`. `done` runs once, on the
    // thread-default context of the caller, when the Response comes, the call
    // fails, or `bound` has passed; then the request is also closed.
    static std::unique_ptr<PendingRequest> start(GDBusConnection* bus, std::string path, const char* interface,
                                                 const char* method, GVariant* args, const PortalTexts& texts,
                                                 Answerer who, std::chrono::milliseconds bound, Done done);

    // Before `done` ran: `done` never runs, and the request is closed.
    ~PendingRequest();
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;

    struct State;

private:
    explicit PendingRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace brivet::platform::portal
