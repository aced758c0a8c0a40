/*
 * Runs one portal request to a single outcome. PendingRequest::start subscribes to the Response
 * signal at the predicted Request path, arms a timeout on the thread-default context, and then
 * makes the call asynchronously. Whichever of the Response, the timeout or a failed call comes
 * first finishes the request, stops the others and calls `done` exactly once. Each GLib callback
 * holds its own shared_ptr copy of the State. An owner destroyed before the outcome drops `done`
 * and asks the portal to close the request.
 */
#include "platform/linux/portal_request.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/linux/portal_bus.hpp"

namespace brivet::platform::portal {
namespace {

constexpr const char* kRequest = "org.freedesktop.portal.Request";
// Request responses: 0 success, 1 the user cancelled, 2 anything else.
constexpr guint32 kResponseCancelled = 1;

// "5 minutes", "20 seconds", "1 second", "250 ms".
std::string wait_text(std::chrono::milliseconds bound) {
    // For example, 300000 gives "5 minutes", 60000 gives "1 minute" because minutes are checked
    // first, 1500 gives "1500 ms", and 0 gives "0 ms" because of the ms > 0 checks.
    const auto ms = bound.count();
    const auto plural = [](long long n, const char* unit) {
        return fmt::format("{} {}{}", n, unit, n == 1 ? "" : "s");
    };
    if (ms > 0 && ms % 60'000 == 0) return plural(ms / 60'000, "minute");
    if (ms > 0 && ms % 1'000 == 0) return plural(ms / 1'000, "second");
    return fmt::format("{} ms", ms);
}

}  // namespace

Error no_answer(const PortalTexts& texts, const std::string& what, Answerer who, std::chrono::milliseconds bound) {
    Error e(fmt::format("{} gave no answer within {} ({})", texts.name, wait_text(bound), what));
    // Only a wait on the user gets the extra unanswered text on top.
    if (who == Answerer::user) return std::move(e).context(texts.unanswered);
    return e;
}

// These errors mean the portal, or the part of it asked for, is absent. property() turns them into
// an empty value and call_failed into texts.missing.
bool is_missing_portal(const GError* e) {
    return g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY);
}

// What the call's reply, the Response, the bound and the owner share. Each
// of the first three holds a reference of its own, so whichever fires last
// (a cancelled call reports after the owner has gone) still finds it.
struct PendingRequest::State {
    State(GDBusConnection* b, std::string p, std::string m, const PortalTexts& t, Answerer w,
          std::chrono::milliseconds bd, Done d)
        : bus(G_DBUS_CONNECTION(g_object_ref(b))),
          path(std::move(p)),
          method(std::move(m)),
          texts(t),
          who(w),
          bound(bd),
          done(std::move(d)) {}
    ~State() {
        g_object_unref(cancellable);
        g_object_unref(bus);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Nothing of the wait fires any more.
    void stop() {
        // `over` is set first, so callbacks that are already dispatched return early. The
        // cancelled call still reports an error, which call_failed ignores for the same reason.
        over = true;
        if (signal) g_dbus_connection_signal_unsubscribe(bus, std::exchange(signal, 0));
        if (timer) {
            // Destroying the source stops it from firing, and its destroy notify releases the
            // timer's share of the State.
            g_source_destroy(timer);
            g_source_unref(std::exchange(timer, nullptr));
        }
        g_cancellable_cancel(cancellable);
    }

    // Asks the portal to drop the request, and with it any dialog it shows;
    // no answer is awaited.
    void close() {
        g_dbus_connection_call(bus, kBusName, path.c_str(), kRequest, "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
                               -1, nullptr, nullptr, nullptr);
    }

    void finish(Result<GVariantRef> outcome) {
        if (over) return;
        stop();
        // `done` is moved out before it runs, so it runs at most once and the State keeps nothing
        // of it.
        Done then = std::exchange(done, {});
        then(std::move(outcome));
    }

    void responded(GVariant* params) {
        if (over) return;
        if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) {
            finish(failf("{} answered {} in a form it does not have", texts.name, method));
            return;
        }
        // The params were type-checked above, so both values are filled in before use.
        guint32 response = 2;
        GVariant* results = nullptr;
        // "@a{sv}" returns a reference that `kept` adopts and hands on as the result.
        g_variant_get(params, "(u@a{sv})", &response, &results);
        GVariantRef kept(results);
        if (response == 0) {
            finish(std::move(kept));
        } else if (response == kResponseCancelled) {
            finish(fail(texts.refused));
        } else {
            // Any other code, for example 2, gives "the desktop refused (BindShortcuts answered
            // 2)" with texts.refused as context.
            finish(fail(
                Error(fmt::format("the desktop refused ({} answered {})", method, response)).context(texts.refused)));
        }
    }

    void call_failed(const GError* error) {
        if (over) return;
        if (is_missing_portal(error)) {
            finish(fail(texts.missing));
            return;
        }
        finish(fail(dbus_error(error, fmt::format("{}'s {} failed", texts.name, method))));
    }

    void ran_out() {
        if (over) return;
        // Asking the portal to close first makes it drop any dialog that is still open before the
        // failure is reported.
        close();
        finish(fail(no_answer(texts, method, who, bound)));
    }

    GDBusConnection* bus;
    std::string path;
    std::string method;
    PortalTexts texts;
    Answerer who;
    std::chrono::milliseconds bound;
    Done done;
    guint signal = 0;
    GSource* timer = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    bool over = false;
};

namespace {

using Shared = std::shared_ptr<PendingRequest::State>;

// Each GLib callback gets its own heap copy of the shared_ptr as user data. unshare is the
// matching destroy notify, and shared dereferences a copy.
gpointer share(const Shared& state) { return new Shared(state); }
void unshare(gpointer p) { delete static_cast<Shared*>(p); }
PendingRequest::State& shared(gpointer p) { return **static_cast<Shared*>(p); }

}  // namespace

std::unique_ptr<PendingRequest> PendingRequest::start(GDBusConnection* bus, std::string path, const char* interface,
                                                      const char* method, GVariant* args, const PortalTexts& texts,
                                                      Answerer who, std::chrono::milliseconds bound, Done done) {
    auto state = std::make_shared<State>(bus, std::move(path), method, texts, who, bound, std::move(done));
    // Subscribing sends the bus its match rule ahead of the call on this
    // same connection, so the answer cannot slip past.
    state->signal = g_dbus_connection_signal_subscribe(
        bus, kBusName, kRequest, "Response", state->path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer p) {
            shared(p).responded(params);
        },
        share(state), unshare);
    GMainContext* context = g_main_context_ref_thread_default();
    // g_timeout_source_new takes an unsigned millisecond count, so negative bounds become 0 and
    // huge ones are capped at UINT_MAX. A bound of -5 ms fires on the next iteration.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(bound.count(), 0, UINT_MAX);
    state->timer = g_timeout_source_new(static_cast<guint>(ms));
    g_source_set_callback(
        state->timer,
        [](gpointer p) -> gboolean {
            shared(p).ran_out();
            return G_SOURCE_REMOVE;
        },
        share(state), unshare);
    g_source_attach(state->timer, context);
    g_main_context_unref(context);
    // The bound above covers the call too: the call itself waits as long as it takes.
    g_dbus_connection_call(
        bus, kBusName, kObjectPath, interface, method, args, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, G_MAXINT,
        state->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer p) {
            // This copy has no destroy notify, so the callback frees it itself. GLib calls it even
            // after cancellation, so the copy is always freed.
            const std::unique_ptr<Shared> kept(static_cast<Shared*>(p));
            GError* raw = nullptr;
            GVariantRef reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
            const GErrorPtr error(raw);
            if (!reply) (*kept)->call_failed(error.get());
        },
        share(state));
    return std::unique_ptr<PendingRequest>(new PendingRequest(std::move(state)));
}

PendingRequest::~PendingRequest() {
    // A request that already finished has nothing left to undo.
    if (state_->over) return;
    state_->stop();
    // Clearing `done` keeps the owner's callback from running. The State lives on in the GLib
    // callbacks that still hold their copies.
    state_->done = {};
    state_->close();
}

}  // namespace brivet::platform::portal
