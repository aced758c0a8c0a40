/*
 * Runs the ScreenCast portal conversation on its own thread with a private GLib main context.
 * start launches that thread and blocks on a promise. The thread opens a bus, reads the portal's
 * version and cursor modes, creates a session, subscribes to Closed, and requests SelectSources
 * and then Start. It saves any restore token, opens the PipeWire remote and then answers the
 * promise. After a success the thread stays in a main loop that delivers Closed until the
 * destructor quits it. The node, size and socket it stored are read by the caller after start
 * returns.
 */
#include "platform/linux/screencast_portal.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/named_thread.hpp"
#include "base/unicode_text.hpp"
#include "platform/linux/c_handles.hpp"
#include "platform/linux/portal_bus.hpp"

namespace brivet::platform::portal {
namespace {

constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr PortalTexts kTexts{kNoPortal, kNotAllowed, "the screen-sharing portal", kNoScreenChosen};

// The portal's source types and cursor modes (bit flags).
constexpr guint32 kSourceMonitor = 1;
constexpr guint32 kCursorHidden = 1;
constexpr guint32 kCursorEmbedded = 2;
// Keep the permission until the user revokes it.
constexpr guint32 kPersistUntilRevoked = 2;

// Any unreadable or suspect file yields an empty string, which converse treats as no saved choice.
// Trailing CR and LF are stripped first, so "abc\n" gives "abc", while "a\tb" is rejected for its
// control byte.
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
    PortalSession(std::filesystem::path token_file, PortalWaits waits)
        : token_file_(std::move(token_file)), waits_(waits) {}

    // Quitting must happen on the session thread's own context, so it is queued there rather than
    // done here. loop_ is set only after a successful conversation, so after a failed start the
    // thread has already finished and only the join remains.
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
        // Still set only if take_pipewire_fd never handed the socket over.
        if (fd_ >= 0) ::close(fd_);
    }

    // Runs the conversation on the session's own thread, which then stays to
    // deliver the portal's signals until the session is destroyed.
    Result<void> start() {
        // started is a local captured by reference; this holds because run sets its value before
        // outcome.get() returns and never touches it afterwards.
        std::promise<Result<void>> started;
        auto outcome = started.get_future();
        try {
            thread_ = start_named_thread("screencast", [this, &started] { run(started); });
        } catch (const std::system_error& e) {
            return fail(Error(e.what()).context("could not start the screen-cast thread"));
        }
        return outcome.get();
    }

    // Leaves -1 behind, so a second call returns -1 and the destructor does not close a socket the
    // caller now owns.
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
        // As the thread default, this context is where GDBus delivers the signal subscriptions
        // made during converse.
        g_main_context_push_thread_default(context_);
        auto result = converse();
        // On failure the session is closed and the thread cleans up without ever creating a loop,
        // so the destructor only joins.
        if (!result) {
            close_session();
            started.set_value(std::move(result));
            finish();
            return;
        }
        loop_ = g_main_loop_new(context_, FALSE);
        // The promise is answered before the loop runs, so start returns while this thread goes on
        // delivering Closed.
        started.set_value({});
        g_main_loop_run(loop_);
        // Reached after the destructor's quit; close_session skips the call if the desktop already
        // closed the session.
        close_session();
        finish();
    }

    // The signal is unsubscribed while the bus still exists, and the context is popped only after
    // everything using it is gone.
    void finish() {
        if (closed_signal_) g_dbus_connection_signal_unsubscribe(bus_->connection(), closed_signal_);
        bus_.reset();
        if (loop_) g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    Result<void> converse() {
        // A connection of our own, so its signals arrive on this thread's
        // context and closing it ends the portal session with us.
        auto bus = PortalBus::open(kTexts, waits_);
        if (!bus) return fail(std::move(bus.error()));
        bus_.emplace(std::move(*bus));

        // An error is passed on as is, while a property that is present but empty counts as no
        // portal.
        auto version = bus_->property(kScreenCast, "version");
        if (!version) return fail(std::move(version.error()));
        if (!*version) return fail(kNoPortal);
        auto cursor_modes_read = bus_->property(kScreenCast, "AvailableCursorModes");
        // An unreadable or absent property falls back to kCursorHidden, so no cursor_mode option
        // is sent below.
        const guint32 cursor_modes = cursor_modes_read && *cursor_modes_read ? **cursor_modes_read : kCursorHidden;

        auto session = bus_->create_session(kScreenCast);
        if (!session) return fail(std::move(session.error()));
        session_ = std::move(*session);
        // The subscription is filtered to this session's object path; its callback runs on this
        // thread's context.
        closed_signal_ = g_dbus_connection_signal_subscribe(
            bus_->connection(), kBusName, kSession, "Closed", session_.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer self) {
                static_cast<PortalSession*>(self)->desktop_closed();
            },
            this, nullptr);

        // Only version 4 or later is sent persist_mode and restore_token; with an older version no
        // token file is read either.
        const bool persists = **version >= 4;
        const std::string saved_token = persists ? read_token(token_file_) : std::string();
        // Packs the request's parameters as the session handle followed by the options dictionary.
        const auto with_session = [&](GVariant* options) {
            return g_variant_new("(o@a{sv})", session_.c_str(), options);
        };
        // The desktop may show its picker as soon as the sources are asked for.
        auto selected = bus_->request(
            kScreenCast, "SelectSources", Answerer::user,
            [&](GVariantBuilder& options) {
                g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kSourceMonitor));
                g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
                // The embedded cursor is asked for only when its bit is among the advertised
                // modes; otherwise the portal's default applies.
                if (cursor_modes & kCursorEmbedded)
                    g_variant_builder_add(&options, "{sv}", "cursor_mode", g_variant_new_uint32(kCursorEmbedded));
                if (persists) {
                    g_variant_builder_add(&options, "{sv}", "persist_mode", g_variant_new_uint32(kPersistUntilRevoked));
                    if (!saved_token.empty())
                        g_variant_builder_add(&options, "{sv}", "restore_token",
                                              g_variant_new_string(saved_token.c_str()));
                }
            },
            with_session);
        if (!selected) return fail(std::move(selected.error()));

        // No parent window: the program's windows are not the portal's to know.
        auto begun = bus_->request(kScreenCast, "Start", Answerer::user, {}, [&](GVariant* options) {
            return g_variant_new("(os@a{sv})", session_.c_str(), "", options);
        });
        if (!begun) return fail(std::move(begun.error()));
        // Fills node_ and the size from the Start results before the socket is opened.
        if (auto read = read_stream(begun->get()); !read) return read;
        const gchar* token = nullptr;
        // A missing or empty token leaves the file untouched. A write failure is only logged,
        // because the capture has already been granted.
        if (g_variant_lookup(begun->get(), "restore_token", "&s", &token) && token && *token) {
            auto kept = write_file_atomic(token_file_, std::string(token) + "\n", 0600);
            if (!kept) log::warn("brivet::pipeline", "could not keep the screen choice: {:#}", kept.error());
        }
        return open_remote();
    }

    // Only the first stream is used, since multiple is FALSE above. The size is kept only when
    // both sides are positive, otherwise the 0 x 0 default stays.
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

    // A synchronous call that also receives file descriptors. The reply's single handle is an
    // index into the returned list, and waits_.desktop's count is passed as the call's timeout.
    Result<void> open_remote() {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        GUnixFDList* fds = nullptr;
        GError* raw = nullptr;
        GVariantRef reply(g_dbus_connection_call_with_unix_fd_list_sync(
            bus_->connection(), kBusName, kObjectPath, kScreenCast, "OpenPipeWireRemote",
            g_variant_new("(oa{sv})", session_.c_str(), &options), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
            static_cast<int>(waits_.desktop.count()), nullptr, &fds, nullptr, &raw));
        GErrorPtr error(raw);
        if (!reply)
            return fail(
                bus_->call_error(error.get(), "OpenPipeWireRemote", "could not open the screen's PipeWire stream"));
        gint32 index = -1;
        g_variant_get(reply.get(), "(h)", &index);
        // g_unix_fd_list_get hands back a duplicate that this object owns, so unreffing the list
        // right after does not close fd_.
        fd_ = fds ? g_unix_fd_list_get(fds, index, &raw) : -1;
        if (fds) g_object_unref(fds);
        // raw now holds g_unix_fd_list_get's error, or stays null when the reply carried no list.
        if (fd_ < 0) return fail(dbus_error(GErrorPtr(raw).get(), "the portal sent no PipeWire socket"));
        return {};
    }

    // The call is skipped when there is no session or bus yet, or when the desktop has already
    // closed the session.
    void close_session() {
        if (session_.empty() || !bus_ || desktop_closed_) return;
        bus_->close_session(session_);
    }

    // Runs on the session thread. The callback is copied under the mutex and called after it is
    // released, so the callback never runs with the mutex held.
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
    PortalWaits waits_;
    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::optional<PortalBus> bus_;
    std::string session_;
    guint closed_signal_ = 0;
    int fd_ = -1;
    std::uint32_t node_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool desktop_closed_ = false;
    std::mutex closed_mutex_;
    std::function<void()> closed_;
};

}  // namespace

// On failure the session object is destroyed here, which joins its already finishing thread.
Result<std::unique_ptr<ScreenCastSession>> start_screen_cast(const std::filesystem::path& restore_token_file,
                                                             PortalWaits waits) {
    auto session = std::make_unique<PortalSession>(restore_token_file, waits);
    if (auto started = session->start(); !started) return fail(std::move(started.error()));
    return session;
}

}  // namespace brivet::platform::portal
