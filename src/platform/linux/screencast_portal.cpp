#include "platform/linux/screencast_portal.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/unicode_text.hpp"
#include "platform/linux/c_handles.hpp"

namespace brivet::platform::portal {
namespace {

constexpr const char* kBusName = "org.freedesktop.portal.Desktop";
constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";

// The portal's source types and cursor modes (bit flags).
constexpr guint32 kSourceMonitor = 1;
constexpr guint32 kCursorHidden = 1;
constexpr guint32 kCursorEmbedded = 2;
// Keep the permission until the user revokes it.
constexpr guint32 kPersistUntilRevoked = 2;
// Request responses: 0 success, 1 the user cancelled, 2 anything else.
constexpr guint32 kResponseCancelled = 1;

// A D-Bus error that means nobody answers for the portal (or for its
// ScreenCast interface) on this bus.
bool is_missing_portal(const GError* e) {
    return g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY);
}

Error dbus_error(const GError* e, const std::string& what) { return Error(e ? e->message : "no reply").context(what); }

std::string read_token(const std::filesystem::path& file) {
    auto text = read_file(file);
    if (!text) return {};
    std::string token = *text;
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    // A token is a short printable name; anything else was not written by us.
    if (token.size() > 256 || !is_valid_utf8(token)) return {};
    for (char c : token) {
        if (static_cast<unsigned char>(c) < 0x20) return {};
    }
    return token;
}

class PortalSession : public ScreenCastSession {
public:
    explicit PortalSession(std::filesystem::path token_file) : token_file_(std::move(token_file)) {}

    ~PortalSession() override {
        if (loop_) {
            g_main_context_invoke(
                context_,
                [](gpointer loop) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return G_SOURCE_REMOVE;
                },
                loop_);
        }
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }

    // Runs the conversation on the session's own thread, which then stays to
    // deliver the portal's signals until the session is destroyed.
    Result<void> start() {
        std::promise<Result<void>> started;
        auto outcome = started.get_future();
        try {
            thread_ = std::thread([this, &started] {
                ::pthread_setname_np(::pthread_self(), "screencast");
                run(started);
            });
        } catch (const std::system_error& e) {
            return fail(Error(e.what()).context("could not start the screen-cast thread"));
        }
        return outcome.get();
    }

    int take_pipewire_fd() override { return std::exchange(fd_, -1); }
    std::uint32_t node_id() const override { return node_; }
    std::uint32_t width() const override { return width_; }
    std::uint32_t height() const override { return height_; }
    void on_closed(std::function<void()> closed) override {
        std::lock_guard lock(closed_mutex_);
        closed_ = std::move(closed);
    }

private:
    void run(std::promise<Result<void>>& started) {
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        auto result = converse();
        if (!result) {
            close_session();
            started.set_value(std::move(result));
            finish();
            return;
        }
        loop_ = g_main_loop_new(context_, FALSE);
        started.set_value({});
        g_main_loop_run(loop_);
        close_session();
        finish();
    }

    void finish() {
        if (closed_signal_) g_dbus_connection_signal_unsubscribe(bus_, closed_signal_);
        if (bus_) {
            g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
            bus_ = nullptr;
        }
        if (loop_) g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    Result<void> converse() {
        // A connection of our own, so its signals arrive on this thread's
        // context and closing it ends the portal session with us.
        GError* raw = nullptr;
        const GlibText address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
        if (!address) return fail(dbus_error(GErrorPtr(raw).get(), kNoPortal));
        bus_ = g_dbus_connection_new_for_address_sync(
            address.get(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &raw);
        if (!bus_) return fail(dbus_error(GErrorPtr(raw).get(), kNoPortal));
        std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;  // without the ':'
        for (char& c : sender) {
            if (c == '.') c = '_';
        }
        sender_ = sender;

        auto version = screencast_property("version");
        if (!version) return fail(std::move(version.error()));
        const guint32 cursor_modes = screencast_property("AvailableCursorModes").value_or(kCursorHidden);

        auto created = request("CreateSession", [&](GVariantBuilder& options) {
            g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(next_token().c_str()));
            return std::optional<GVariant*>{};
        });
        if (!created) return fail(std::move(created.error()));
        // A string in the documented answer; some portals send an object path.
        GVariantRef handle(g_variant_lookup_value(created->get(), "session_handle", nullptr));
        if (!handle || !(g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) ||
                         g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH)))
            return fail("the screen-sharing portal made no session");
        session_ = g_variant_get_string(handle.get(), nullptr);
        closed_signal_ = g_dbus_connection_signal_subscribe(
            bus_, kBusName, kSession, "Closed", session_.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer self) {
                static_cast<PortalSession*>(self)->desktop_closed();
            },
            this, nullptr);

        const std::string saved_token = *version >= 4 ? read_token(token_file_) : std::string();
        auto selected = request("SelectSources", [&](GVariantBuilder& options) {
            g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kSourceMonitor));
            g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
            if (cursor_modes & kCursorEmbedded)
                g_variant_builder_add(&options, "{sv}", "cursor_mode", g_variant_new_uint32(kCursorEmbedded));
            if (*version >= 4) {
                g_variant_builder_add(&options, "{sv}", "persist_mode", g_variant_new_uint32(kPersistUntilRevoked));
                if (!saved_token.empty())
                    g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(saved_token.c_str()));
            }
            return std::optional<GVariant*>{g_variant_new_object_path(session_.c_str())};
        });
        if (!selected) return fail(std::move(selected.error()));

        auto begun = request("Start", [&](GVariantBuilder&) {
            return std::optional<GVariant*>{g_variant_new_object_path(session_.c_str())};
        });
        if (!begun) return fail(std::move(begun.error()));
        if (auto read = read_stream(begun->get()); !read) return read;
        const gchar* token = nullptr;
        if (g_variant_lookup(begun->get(), "restore_token", "&s", &token) && token && *token) {
            auto kept = write_file_atomic(token_file_, std::string(token) + "\n", 0600);
            if (!kept) log::warn("brivet::pipeline", "could not keep the screen choice: {:#}", kept.error());
        }
        return open_remote();
    }

    // A property of the ScreenCast interface; its absence means no portal.
    Result<guint32> screencast_property(const char* name) {
        GError* raw = nullptr;
        GVariantRef reply(g_dbus_connection_call_sync(bus_, kBusName, kObjectPath, "org.freedesktop.DBus.Properties",
                                                      "Get", g_variant_new("(ss)", kScreenCast, name),
                                                      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                                      &raw));
        GErrorPtr error(raw);
        if (!reply) {
            if (is_missing_portal(error.get())) return fail(kNoPortal);
            return fail(dbus_error(error.get(), fmt::format("could not read the screen-sharing portal's {}", name)));
        }
        GVariantRef value(g_variant_get_child_value(reply.get(), 0));
        GVariantRef inner(g_variant_get_variant(value.get()));
        if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32))
            return failf("the screen-sharing portal's {} is not a number", name);
        return g_variant_get_uint32(inner.get());
    }

    std::string next_token() { return fmt::format("brivet{}", ++tokens_); }

    // Calls a ScreenCast method whose answer comes as a Request's Response
    // signal and waits for that answer. `fill` adds the method's options and
    // answers the session argument that goes before them, if any.
    template <class Fill>
    Result<GVariantRef> request(const char* method, Fill fill) {
        const std::string token = next_token();
        const std::string path = fmt::format("/org/freedesktop/portal/desktop/request/{}/{}", sender_, token);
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
        std::optional<GVariant*> session = fill(options);
        GVariant* args = nullptr;
        if (std::string_view(method) == "Start") {
            args = g_variant_new("(@os@a{sv})", *session, "", g_variant_builder_end(&options));
        } else if (session) {
            args = g_variant_new("(@o@a{sv})", *session, g_variant_builder_end(&options));
        } else {
            args = g_variant_new("(@a{sv})", g_variant_builder_end(&options));
        }
        GError* raw = nullptr;
        GVariantRef reply(g_dbus_connection_call_sync(bus_, kBusName, kObjectPath, kScreenCast, method, args,
                                                      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                                      &raw));
        GErrorPtr error(raw);
        if (reply) {
            while (!answer.done) g_main_context_iteration(context_, TRUE);
        }
        g_dbus_connection_signal_unsubscribe(bus_, id);
        if (!reply) {
            if (is_missing_portal(error.get())) return fail(kNoPortal);
            return fail(dbus_error(error.get(), fmt::format("the screen-sharing portal's {} failed", method)));
        }
        if (answer.response == kResponseCancelled) return fail(kNotAllowed);
        if (answer.response != 0)
            return fail(Error(fmt::format("the desktop refused ({} answered {})", method, answer.response))
                            .context(kNotAllowed));
        return std::move(answer.results);
    }

    Result<void> read_stream(GVariant* results) {
        GVariant* streams_raw = g_variant_lookup_value(results, "streams", G_VARIANT_TYPE("a(ua{sv})"));
        if (!streams_raw) return fail("the screen-sharing portal gave no screen");
        GVariantRef streams(streams_raw);
        if (g_variant_n_children(streams.get()) == 0) return fail("the screen-sharing portal gave no screen");
        GVariant* props = nullptr;
        g_variant_get_child(streams.get(), 0, "(u@a{sv})", &node_, &props);
        GVariantRef properties(props);
        gint32 w = 0, h = 0;
        if (g_variant_lookup(properties.get(), "size", "(ii)", &w, &h) && w > 0 && h > 0) {
            width_ = static_cast<std::uint32_t>(w);
            height_ = static_cast<std::uint32_t>(h);
        }
        return {};
    }

    Result<void> open_remote() {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        GUnixFDList* fds = nullptr;
        GError* raw = nullptr;
        GVariantRef reply(g_dbus_connection_call_with_unix_fd_list_sync(
            bus_, kBusName, kObjectPath, kScreenCast, "OpenPipeWireRemote",
            g_variant_new("(oa{sv})", session_.c_str(), &options), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, &fds, nullptr, &raw));
        GErrorPtr error(raw);
        if (!reply) return fail(dbus_error(error.get(), "could not open the screen's PipeWire stream"));
        gint32 index = -1;
        g_variant_get(reply.get(), "(h)", &index);
        fd_ = fds ? g_unix_fd_list_get(fds, index, &raw) : -1;
        if (fds) g_object_unref(fds);
        if (fd_ < 0) return fail(dbus_error(GErrorPtr(raw).get(), "the portal sent no PipeWire socket"));
        return {};
    }

    void close_session() {
        if (session_.empty() || !bus_ || desktop_closed_) return;
        GVariantRef reply(g_dbus_connection_call_sync(bus_, kBusName, session_.c_str(), kSession, "Close", nullptr,
                                                      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    }

    void desktop_closed() {
        desktop_closed_ = true;
        std::function<void()> closed;
        {
            std::lock_guard lock(closed_mutex_);
            closed = closed_;
        }
        if (closed) closed();
    }

    std::filesystem::path token_file_;
    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    std::string sender_;
    std::string session_;
    guint closed_signal_ = 0;
    unsigned tokens_ = 0;
    int fd_ = -1;
    std::uint32_t node_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool desktop_closed_ = false;
    std::mutex closed_mutex_;
    std::function<void()> closed_;
};

}  // namespace

Result<std::unique_ptr<ScreenCastSession>> start_screen_cast(const std::filesystem::path& restore_token_file) {
    auto session = std::make_unique<PortalSession>(restore_token_file);
    if (auto started = session->start(); !started) return fail(std::move(started.error()));
    return session;
}

}  // namespace brivet::platform::portal
