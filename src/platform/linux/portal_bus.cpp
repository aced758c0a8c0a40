/*
 * Opens a private session-bus connection and drives the portal's Request pattern over it.
 * start_request fills the options with a fresh handle_token and derives the Request object path
 * from that token and the connection's unique name. This lets PendingRequest listen for the
 * Response before the call goes out. start_session does the same for CreateSession with its own
 * session_handle_token, and session_of turns the Response results into the session path. The
 * blocking forms, request and create_session, run the thread-default main context until their
 * callback has stored an outcome.
 */
#include "platform/linux/portal_bus.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

namespace brivet::platform::portal {
namespace {

// Runs the thread-default context until `outcome` is there.
template <class T>
T wait_on_thread_context(std::optional<T>& outcome) {
    // Iterates with blocking on, so the loop ends only when a callback dispatched on this context
    // fills `outcome`. PendingRequest attaches its timeout to this same context, so a request
    // always ends the wait.
    GMainContext* context = g_main_context_ref_thread_default();
    while (!outcome) g_main_context_iteration(context, TRUE);
    g_main_context_unref(context);
    return std::move(*outcome);
}

// The new session's object path from CreateSession's outcome.
Result<std::string> session_of(const PortalTexts& texts, Result<GVariantRef> created) {
    // A failed or timed-out CreateSession passes its error on unchanged.
    if (!created) return fail(std::move(created.error()));
    // A string in the documented answer; some portals send an object path.
    GVariantRef handle(g_variant_lookup_value(created->get(), "session_handle", nullptr));
    if (!handle || !(g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) ||
                     g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH)))
        return failf("{} made no session", texts.name);
    // g_variant_get_string reads both string and object-path variants, so one call covers both
    // accepted forms.
    const char* session = g_variant_get_string(handle.get(), nullptr);
    // A plain string is checked for object-path syntax because the session is later used as an
    // object path, both in Close and when matching Activated signals.
    if (!g_variant_is_object_path(session)) return failf("{} named its session wrongly", texts.name);
    return std::string(session);
}

}  // namespace

// A null error, as from a call that produced no reply, yields the message "no reply".
Error dbus_error(const GError* e, const std::string& what) { return Error(e ? e->message : "no reply").context(what); }

Result<PortalBus> PortalBus::open(const PortalTexts& texts, PortalWaits waits) {
    GError* raw = nullptr;
    const GlibText address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    // GErrorPtr takes ownership of `raw` and frees it once the Error has been built.
    if (!address) return fail(dbus_error(GErrorPtr(raw).get(), texts.missing));
    // A fresh connection instead of the process-wide shared one. The message-bus flag makes it
    // register with the bus and get a unique name of its own.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    if (!bus) return fail(dbus_error(GErrorPtr(raw).get(), texts.missing));
    // The connection's reference moves into the PortalBus, and its destructor releases it.
    return PortalBus(bus, texts, waits);
}

PortalBus::PortalBus(GDBusConnection* bus, const PortalTexts& texts, PortalWaits waits)
    : bus_(bus), texts_(texts), waits_(waits) {
    // Drops the leading ':' and turns dots into underscores. For example, ":1.42" becomes "1_42",
    // which start_request puts into paths such as
    // "/org/freedesktop/portal/desktop/request/1_42/brivet3".
    sender_ = g_dbus_connection_get_unique_name(bus_) + 1;  // without the ':'
    for (char& c : sender_) {
        if (c == '.') c = '_';
    }
}

// The moved-from object keeps a null connection, so its destructor does nothing. The token counter
// carries over, so the new owner never repeats a token.
PortalBus::PortalBus(PortalBus&& other) noexcept
    : bus_(std::exchange(other.bus_, nullptr)),
      texts_(other.texts_),
      waits_(other.waits_),
      sender_(std::move(other.sender_)),
      tokens_(other.tokens_) {}

PortalBus::~PortalBus() {
    if (!bus_) return;
    // Flushing first sends calls that were queued without a reply, such as close_session's Close,
    // before the connection goes.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
}

// Handle tokens and session tokens share one counter per connection ("brivet1", "brivet2", …), so
// no two of them coincide.
std::string PortalBus::next_token() { return fmt::format("brivet{}", ++tokens_); }

Error PortalBus::call_error(const GError* e, const std::string& what, const std::string& failed) const {
    // The synchronous calls use waits_.desktop as their timeout, so a timeout is reported as the
    // desktop giving no answer within that bound.
    if (g_error_matches(e, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return no_answer(texts_, what, Answerer::desktop, waits_.desktop);
    return dbus_error(e, failed);
}

Result<std::optional<guint32>> PortalBus::property(const char* interface, const char* name) {
    GError* raw = nullptr;
    GVariantRef reply(g_dbus_connection_call_sync(
        bus_, kBusName, kObjectPath, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, static_cast<int>(waits_.desktop.count()), nullptr, &raw));
    GErrorPtr error(raw);
    if (!reply) {
        // An object answers a property of an interface it does not carry
        // with InvalidArgs ("No such interface").
        if (is_missing_portal(error.get()) || g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS))
            return std::optional<guint32>();
        return fail(call_error(error.get(), fmt::format("reading its {}", name),
                               fmt::format("could not read {}'s {}", texts_.name, name)));
    }
    // The reply is a (v) tuple: this takes the child, then unwraps the variant to reach the
    // property's value.
    GVariantRef value(g_variant_get_child_value(reply.get(), 0));
    GVariantRef inner(g_variant_get_variant(value.get()));
    if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32))
        return failf("{}'s {} is not a number", texts_.name, name);
    return std::optional<guint32>(g_variant_get_uint32(inner.get()));
}

std::unique_ptr<PendingRequest> PortalBus::start_request(const char* interface, const char* method, Answerer who,
                                                         const AddOptions& add_options, const MakeArgs& make_args,
                                                         PendingRequest::Done done) {
    // One token serves both as the handle_token option and as the last path element, so the
    // Request path is known before the call is made.
    const std::string token = next_token();
    std::string path = fmt::format("{}/request/{}/{}", kObjectPath, sender_, token);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // Extra options go in after handle_token.
    if (add_options) add_options(options);
    // make_args receives the floating options dictionary and embeds it in the argument tuple that
    // the call consumes.
    GVariant* args = make_args(g_variant_builder_end(&options));
    // The timeout is the bound that waits_.of picks for whoever must answer, the desktop or the
    // user.
    return PendingRequest::start(bus_, std::move(path), interface, method, args, texts_, who, waits_.of(who),
                                 std::move(done));
}

Result<GVariantRef> PortalBus::request(const char* interface, const char* method, Answerer who,
                                       const AddOptions& add_options, const MakeArgs& make_args) {
    std::optional<Result<GVariantRef>> outcome;
    // `pending` must live until the wait ends. Destroying it earlier would stop the request and
    // drop `done`, leaving `outcome` empty and the wait unending.
    const auto pending = start_request(interface, method, who, add_options, make_args,
                                       [&](Result<GVariantRef> answer) { outcome = std::move(answer); });
    return wait_on_thread_context(outcome);
}

std::unique_ptr<PendingRequest> PortalBus::start_session(const char* interface,
                                                         std::function<void(Result<std::string>)> done,
                                                         const AddOptions& add_options) {
    // The lambda below holds this token by reference. That is sound only because start_request
    // calls add_options before it returns.
    const std::string session_token = next_token();
    return start_request(
        interface, "CreateSession", Answerer::desktop,
        [&](GVariantBuilder& options) {
            g_variant_builder_add(&options, "{sv}", "session_handle_token",
                                  g_variant_new_string(session_token.c_str()));
            if (add_options) add_options(options);
        },
        [](GVariant* options) { return g_variant_new("(@a{sv})", options); },
        [texts = texts_, done = std::move(done)](Result<GVariantRef> created) {
            done(session_of(texts, std::move(created)));
        });
}

Result<std::string> PortalBus::create_session(const char* interface, const AddOptions& add_options) {
    std::optional<Result<std::string>> outcome;
    const auto pending = start_session(
        interface, [&](Result<std::string> session) { outcome = std::move(session); }, add_options);
    return wait_on_thread_context(outcome);
}

void PortalBus::close_session(const std::string& session) {
    // No reply callback and the default timeout: the Close is sent without waiting, and the
    // destructor's flush pushes it out.
    g_dbus_connection_call(bus_, kBusName, session.c_str(), kSession, "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
                           -1, nullptr, nullptr, nullptr);
}

}  // namespace brivet::platform::portal
