#include "platform/linux/portal_bus.hpp"

#include <fmt/format.h>

#include <utility>

namespace brivet::platform::portal {
namespace {

constexpr const char* kRequest = "org.freedesktop.portal.Request";
// Request responses: 0 success, 1 the user cancelled, 2 anything else.
constexpr guint32 kResponseCancelled = 1;

// A D-Bus error that means nobody answers for the portal (or for the
// interface asked for) on this bus.
bool is_missing_portal(const GError* e) {
    return g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY);
}

}  // namespace

Error dbus_error(const GError* e, const std::string& what) { return Error(e ? e->message : "no reply").context(what); }

Result<PortalBus> PortalBus::open(const PortalTexts& texts) {
    GError* raw = nullptr;
    const GlibText address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!address) return fail(dbus_error(GErrorPtr(raw).get(), texts.missing));
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    if (!bus) return fail(dbus_error(GErrorPtr(raw).get(), texts.missing));
    return PortalBus(bus, texts);
}

PortalBus::PortalBus(GDBusConnection* bus, const PortalTexts& texts) : bus_(bus), texts_(texts) {
    sender_ = g_dbus_connection_get_unique_name(bus_) + 1;  // without the ':'
    for (char& c : sender_) {
        if (c == '.') c = '_';
    }
}

PortalBus::PortalBus(PortalBus&& other) noexcept
    : bus_(std::exchange(other.bus_, nullptr)),
      texts_(other.texts_),
      sender_(std::move(other.sender_)),
      tokens_(other.tokens_) {}

PortalBus::~PortalBus() {
    if (!bus_) return;
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
}

std::string PortalBus::next_token() { return fmt::format("brivet{}", ++tokens_); }

Result<std::optional<guint32>> PortalBus::property(const char* interface, const char* name) {
    GError* raw = nullptr;
    GVariantRef reply(g_dbus_connection_call_sync(bus_, kBusName, kObjectPath, "org.freedesktop.DBus.Properties", "Get",
                                                  g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    GErrorPtr error(raw);
    if (!reply) {
        // An object answers a property of an interface it does not carry
        // with InvalidArgs ("No such interface").
        if (is_missing_portal(error.get()) || g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS))
            return std::optional<guint32>();
        return fail(dbus_error(error.get(), fmt::format("could not read {}'s {}", texts_.name, name)));
    }
    GVariantRef value(g_variant_get_child_value(reply.get(), 0));
    GVariantRef inner(g_variant_get_variant(value.get()));
    if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32))
        return failf("{}'s {} is not a number", texts_.name, name);
    return std::optional<guint32>(g_variant_get_uint32(inner.get()));
}

Result<GVariantRef> PortalBus::request(const char* interface, const char* method,
                                       const std::function<void(GVariantBuilder&)>& add_options,
                                       const std::function<GVariant*(GVariant* options)>& make_args) {
    const std::string token = next_token();
    const std::string path = fmt::format("{}/request/{}/{}", kObjectPath, sender_, token);
    struct Answer {
        bool done = false;
        guint32 response = 2;
        GVariantRef results;
    } answer;
    const guint id = g_dbus_connection_signal_subscribe(
        bus_, kBusName, kRequest, "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer a) {
            auto* out = static_cast<Answer*>(a);
            GVariant* results = nullptr;
            g_variant_get(params, "(u@a{sv})", &out->response, &results);
            out->results.reset(results);
            out->done = true;
        },
        &answer, nullptr);
    // Subscribing sends the bus its match rule ahead of the call on this
    // same connection, so the answer cannot slip past.
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    if (add_options) add_options(options);
    GVariant* args = make_args(g_variant_builder_end(&options));
    GError* raw = nullptr;
    GVariantRef reply(g_dbus_connection_call_sync(bus_, kBusName, kObjectPath, interface, method, args,
                                                  G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    GErrorPtr error(raw);
    if (reply) {
        GMainContext* context = g_main_context_ref_thread_default();
        while (!answer.done) g_main_context_iteration(context, TRUE);
        g_main_context_unref(context);
    }
    g_dbus_connection_signal_unsubscribe(bus_, id);
    if (!reply) {
        if (is_missing_portal(error.get())) return fail(texts_.missing);
        return fail(dbus_error(error.get(), fmt::format("{}'s {} failed", texts_.name, method)));
    }
    if (answer.response == kResponseCancelled) return fail(texts_.refused);
    if (answer.response != 0)
        return fail(Error(fmt::format("the desktop refused ({} answered {})", method, answer.response))
                        .context(texts_.refused));
    return std::move(answer.results);
}

Result<std::string> PortalBus::create_session(const char* interface,
                                              const std::function<void(GVariantBuilder&)>& add_options) {
    const std::string session_token = next_token();
    auto created = request(
        interface, "CreateSession",
        [&](GVariantBuilder& options) {
            g_variant_builder_add(&options, "{sv}", "session_handle_token",
                                  g_variant_new_string(session_token.c_str()));
            if (add_options) add_options(options);
        },
        [](GVariant* options) { return g_variant_new("(@a{sv})", options); });
    if (!created) return fail(std::move(created.error()));
    // A string in the documented answer; some portals send an object path.
    GVariantRef handle(g_variant_lookup_value(created->get(), "session_handle", nullptr));
    if (!handle || !(g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) ||
                     g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH)))
        return failf("{} made no session", texts_.name);
    const char* session = g_variant_get_string(handle.get(), nullptr);
    if (!g_variant_is_object_path(session)) return failf("{} named its session wrongly", texts_.name);
    return std::string(session);
}

void PortalBus::close_session(const std::string& session) {
    GVariantRef reply(g_dbus_connection_call_sync(bus_, kBusName, session.c_str(), kSession, "Close", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
}

}  // namespace brivet::platform::portal
