#include "platform/linux/desktop_shell_gtk.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "base/json.hpp"
#include "base/log.hpp"
#include "platform/linux/bridge_script.hpp"
#include "platform/linux/c_handles.hpp"
#include "platform/linux/glib_post.hpp"
#include "platform/linux/hardware_gl.hpp"
#include "platform/linux/main_loop_thread.hpp"
#include "platform/linux/media_server.hpp"
#include "platform/linux/page_call_message.hpp"
#include "platform/linux/session_screen_source.hpp"
#include "platform/linux/test_bridge.hpp"
#include "platform/linux/tray_indicator.hpp"
#include "platform/linux/webview_schemes.hpp"

namespace brivet {

namespace {

struct ShellWindow {
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::atomic<bool> focused{false};
    std::atomic<bool> maximized{false};
};

GdkPixbuf* pixbuf_from_png(const std::string& png) {
    if (png.empty()) return nullptr;
    const platform::GObjectRef<GInputStream> s(
        g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr));
    return gdk_pixbuf_new_from_stream(s.get(), nullptr, nullptr);
}

bool is_web_link(const std::string& uri) {
    for (const char* scheme : {"http://", "https://", "mailto:", "tel:"}) {
        if (uri.rfind(scheme, 0) == 0) return true;
    }
    return false;
}

class GtkDesktopShell;

// A window's place, asked for again after GTK's own layout.
struct PlaceRequest {
    GtkDesktopShell* shell;
    std::string label;
    std::int32_t x;
    std::int32_t y;
};

// Larger sides are cut to this: X11 window sizes are 16-bit.
constexpr std::uint32_t kLargestSide = 32767;

class GtkDesktopShell final : public platform::DesktopShell {
public:
    explicit GtkDesktopShell(GtkShellOptions options) : options_(std::move(options)) {
        platform::assert_on_main_loop_thread();
        icon_ = pixbuf_from_png(options_.window_icon_png);
        context_ = webkit_web_context_get_default();
        register_webview_schemes(context_, options_.pages);
        auto media = start_media_server(options_.pages);
        if (media) {
            media_server_ = std::move(*media);
        } else {
            log::warn("brivet", "videos will not play: {:#}", media.error());
        }
    }

    // ---- WindowHost ----
    bool has_window(const std::string& label) override {
        std::lock_guard lock(windows_mutex_);
        return windows_.count(label) != 0;
    }

    Result<void> window_op(const std::string& label, platform::WindowOp op) override {
        if (!has_window(label)) return failf("no window labelled {}", label);
        on_loop([this, label, op] {
            if (ShellWindow* w = find(label)) apply(*w, op);
        });
        return {};
    }

    Result<void> set_inner_size(const std::string& label, std::uint32_t width, std::uint32_t height) override {
        if (!has_window(label)) return failf("no window labelled {}", label);
        on_loop([this, label, width, height] {
            platform::assert_on_main_loop_thread();
            ShellWindow* w = find(label);
            if (w == nullptr) return;
            // No side is larger than the screen the window is on: beyond it
            // a window shows nothing more, and its pixels (gigabytes at X's
            // largest size) would still be drawn and kept.
            const GdkRectangle screen = screen_area(w->window);
            const int wide = static_cast<int>(std::min<std::uint32_t>(width, static_cast<std::uint32_t>(screen.width)));
            const int high =
                static_cast<int>(std::min<std::uint32_t>(height, static_cast<std::uint32_t>(screen.height)));
            // The default follows every size asked for, so a window that is
            // hidden and shown again comes back at the last one.
            gtk_window_set_default_size(GTK_WINDOW(w->window), wide, high);
            gtk_window_resize(GTK_WINDOW(w->window), wide, high);
        });
        return {};
    }

    Result<void> set_position(const std::string& label, std::int32_t x, std::int32_t y) override {
        if (!has_window(label)) return failf("no window labelled {}", label);
        on_loop([this, label, x, y] {
            platform::assert_on_main_loop_thread();
            ShellWindow* w = find(label);
            if (w == nullptr) return;
            gtk_window_move(GTK_WINDOW(w->window), x, y);
            // GTK asks the window manager for a place only when it differs
            // from the one it asked for last; a manager that moved the window
            // itself (to keep one larger than the screen in view) would keep
            // it there. So the place is asked for again, once GTK has sent
            // the size asked for before it (its layout runs at a higher
            // priority than this idle task).
            g_idle_add_full(
                G_PRIORITY_DEFAULT_IDLE,
                [](gpointer data) -> gboolean {
                    platform::assert_on_main_loop_thread();
                    auto* request = static_cast<PlaceRequest*>(data);
                    if (ShellWindow* again = request->shell->find(request->label)) {
                        GdkWindow* shown = gtk_widget_get_window(again->window);
                        if (shown != nullptr && gtk_widget_get_mapped(again->window)) {
                            gdk_window_move(shown, request->x, request->y);
                        }
                    }
                    return G_SOURCE_REMOVE;
                },
                new PlaceRequest{this, label, x, y}, [](gpointer data) { delete static_cast<PlaceRequest*>(data); });
        });
        return {};
    }

    Result<bool> is_focused(const std::string& label) override {
        std::lock_guard lock(windows_mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end()) return failf("no window labelled {}", label);
        return it->second->focused.load();
    }

    Result<bool> is_maximized(const std::string& label) override {
        std::lock_guard lock(windows_mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end()) return failf("no window labelled {}", label);
        return it->second->maximized.load();
    }

    void emit(const std::optional<std::string>& label, const std::string& event,
              const std::string& payload_json) override {
        std::string script = "window.__BRIVET_EVENT__ && window.__BRIVET_EVENT__(" + to_json_text(Json(event)) + ", " +
                             payload_json + ");";
        post([this, label, script] {
            platform::assert_on_main_loop_thread();
            std::lock_guard lock(windows_mutex_);
            for (auto& [name, w] : windows_) {
                if (label && *label != name) continue;
                webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr);
            }
        });
        if (test_bridge_) test_bridge_->emit(label, event, payload_json);
    }

    void exit(int code) override {
        on_loop([code] {
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(code);
        });
    }

    // ---- TrayHost ----
    Result<void> create_tray(const platform::TraySpec& spec) override {
        platform::assert_on_main_loop_thread();
        return create_indicator_tray(spec);
    }

    // ---- DesktopShell ----
    void post(std::function<void()> task) override { platform::post_to_glib_loop(std::move(task)); }

    Result<void> create_window(const platform::WindowSpec& spec) override {
        if (std::this_thread::get_id() != loop_thread_) return fail("windows are created on the event loop");
        if (has_window(spec.label)) return failf("a window labelled {} exists already", spec.label);
        build_window(spec);
        return {};
    }

    Result<int> run(platform::ShellHooks hooks, const std::vector<platform::WindowSpec>& declared) override {
        platform::assert_on_main_loop_thread();
        hooks_ = std::move(hooks);
        loop_thread_ = std::this_thread::get_id();
        for (const auto& spec : declared) build_window(spec);
        test_bridge_ = start_test_bridge(
            TestBridgeHooks{[this](platform::PageCall call, platform::PageReply reply) {
                                post([this, call = std::move(call), reply = std::move(reply)]() mutable {
                                    handle_call(call, std::move(reply));
                                });
                            },
                            options_.pages});
        if (hooks_.setup) {
            auto ready = hooks_.setup();
            if (!ready) {
                std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                             ready.error().outermost().c_str());
                std::fflush(stdout);
                std::fflush(stderr);
                std::_Exit(101);
            }
        }
        gtk_main();
        return 0;
    }

private:
    void on_loop(std::function<void()> task) {
        if (std::this_thread::get_id() == loop_thread_) {
            task();
        } else {
            post(std::move(task));
        }
    }

    ShellWindow* find(const std::string& label) {
        std::lock_guard lock(windows_mutex_);
        auto it = windows_.find(label);
        return it == windows_.end() ? nullptr : it->second.get();
    }

    // The area of the monitor the window is on (before it is shown, the
    // primary one's), in logical units; X's largest window without one.
    static GdkRectangle screen_area(GtkWidget* window) {
        GdkRectangle area{0, 0, static_cast<int>(kLargestSide), static_cast<int>(kLargestSide)};
        GdkDisplay* display = gtk_widget_get_display(window);
        GdkWindow* shown = gtk_widget_get_window(window);
        GdkMonitor* monitor = shown != nullptr ? gdk_display_get_monitor_at_window(display, shown)
                                               : gdk_display_get_primary_monitor(display);
        if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
        if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &area);
        area.width = std::clamp(area.width, 1, static_cast<int>(kLargestSide));
        area.height = std::clamp(area.height, 1, static_cast<int>(kLargestSide));
        return area;
    }

    void apply(ShellWindow& w, platform::WindowOp op) {
        platform::assert_on_main_loop_thread();
        GtkWindow* win = GTK_WINDOW(w.window);
        switch (op) {
            case platform::WindowOp::show:
                gtk_widget_show(w.window);
                break;
            case platform::WindowOp::hide:
                gtk_widget_hide(w.window);
                break;
            case platform::WindowOp::minimize:
                gtk_window_iconify(win);
                break;
            case platform::WindowOp::unminimize:
                gtk_window_deiconify(win);
                break;
            case platform::WindowOp::focus:
                gtk_window_present(win);
                break;
            case platform::WindowOp::maximize:
                gtk_window_maximize(win);
                break;
            case platform::WindowOp::unmaximize:
                gtk_window_unmaximize(win);
                break;
            case platform::WindowOp::request_close:
                gtk_window_close(win);
                break;
            case platform::WindowOp::keep_above:
                gtk_window_set_keep_above(win, TRUE);
                break;
            case platform::WindowOp::ignore_cursor_events: {
                cairo_region_t* empty = cairo_region_create();
                gtk_widget_input_shape_combine_region(w.window, empty);
                cairo_region_destroy(empty);
                break;
            }
            case platform::WindowOp::start_move_drag:
                start_move_drag(w);
                break;
        }
    }

    static void start_move_drag(ShellWindow& w) {
        GdkDisplay* display = gtk_widget_get_display(w.window);
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer == nullptr) return;
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(w.window), 1, x, y, gtk_get_current_event_time());
    }

    void build_window(const platform::WindowSpec& spec) {
        platform::assert_on_main_loop_thread();
        auto w = std::make_unique<ShellWindow>();
        w->label = spec.label;
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        w->window = window;
        GtkWindow* win = GTK_WINDOW(window);
        gtk_window_set_title(win, spec.title.c_str());
        gtk_window_set_default_size(win, static_cast<int>(spec.width), static_cast<int>(spec.height));
        if (spec.min_size) {
            GdkGeometry hints{};
            hints.min_width = static_cast<int>(spec.min_size->first);
            hints.min_height = static_cast<int>(spec.min_size->second);
            gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
        }
        if (spec.position) gtk_window_move(win, spec.position->first, spec.position->second);
        gtk_window_set_decorated(win, spec.decorations);
        // A window the user may not resize is still one GTK may resize: GTK
        // would pin a fixed size with equal least and largest size hints,
        // and a window manager that reads the new hints after the new size
        // keeps the window at its old size. The manager is told instead that
        // the user has no resize (the Motif hints most managers honour).
        if (!spec.resizable) g_signal_connect(window, "realize", G_CALLBACK(on_realize_without_user_resize), nullptr);
        gtk_window_set_keep_above(win, spec.always_on_top);
        gtk_window_set_skip_taskbar_hint(win, spec.skip_taskbar);
        gtk_window_set_skip_pager_hint(win, spec.skip_taskbar);
        if (!spec.focused) {
            gtk_window_set_accept_focus(win, FALSE);
            gtk_window_set_focus_on_map(win, FALSE);
            gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
        }
        if (icon_ != nullptr) gtk_window_set_icon(win, icon_);
        if (spec.transparent) {
            GdkScreen* screen = gtk_widget_get_screen(window);
            if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, rgba);
            gtk_widget_set_app_paintable(window, TRUE);
        }

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        const char* allow[] = {"brivet://*/*", nullptr};
        WebKitUserScript* script = webkit_user_script_new(
            webkit_bridge_script(media_server_ ? media_server_->base() : std::string()).c_str(),
            WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        g_signal_connect(content, "script-message-with-reply-received::brivet", G_CALLBACK(on_script_message), w.get());
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "brivet", nullptr);

        auto* view = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, nullptr));
        g_object_unref(content);
        w->view = view;
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        // Compositing only where OpenGL runs on a GPU: in software it costs far
        // more than drawing without it, which repaints only the changed area.
        // The pages use no backdrop filters (WebKit draws them only while it
        // composites), so they look the same either way.
        webkit_settings_set_hardware_acceleration_policy(settings, platform::windows_use_hardware_gl()
                                                                       ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                       : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        if (spec.transparent) {
            GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(view, &clear);
        }
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
        g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
        g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

        g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
        g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
        g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), w.get());
        g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), w.get());

        std::string uri = std::string(kPageOrigin) + "/" + spec.page;
        webkit_web_view_load_uri(view, uri.c_str());
        gtk_widget_show(GTK_WIDGET(view));
        if (spec.visible) gtk_widget_show(window);

        g_object_set_data(G_OBJECT(view), "brivet-shell", this);
        std::lock_guard lock(windows_mutex_);
        windows_[spec.label] = std::move(w);
    }

    void handle_call(const platform::PageCall& call, platform::PageReply reply) {
        bool known = hooks_.on_call && hooks_.on_call(call, reply);
        if (!known) reply(false, "Command " + call.command + " not found");
    }

    // The answer to a page's call goes back as the text of the reply's error
    // message, which the bridge script reads as the answer. A reply value is
    // read in the script context WebKit keeps for these messages at the
    // moment it is sent; WebKit drops that context after ten seconds without
    // messages and makes a new one, so a value made earlier, in the context
    // the call came in with, would be read by a script engine it does not
    // belong to. A text needs no script context at all, and none is kept.
    static void send_answer(WebKitScriptMessageReply* reply, const std::string& envelope) {
        webkit_script_message_reply_return_error_message(reply, envelope.c_str());
    }

    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer data) {
        platform::assert_on_main_loop_thread();
        auto* w = static_cast<ShellWindow*>(data);
        auto* self = static_cast<GtkDesktopShell*>(g_object_get_data(G_OBJECT(w->view), "brivet-shell"));
        // Only pages of the program's own origin may call commands.
        const char* uri = webkit_web_view_get_uri(w->view);
        std::string origin = std::string(kPageOrigin) + "/";
        if (self == nullptr || uri == nullptr || std::string(uri).rfind(origin, 0) != 0 ||
            !jsc_value_is_string(value)) {
            send_answer(reply, R"({"ok":false,"error":"refused"})");
            return TRUE;
        }
        // The message's text is all that is kept of it: nothing of the
        // calling page's script context outlives this handler.
        const platform::GlibText text(jsc_value_to_string(value));
        auto call = page_call_from_message(text.get(), w->label, false);
        webkit_script_message_reply_ref(reply);
        auto answered = std::make_shared<std::atomic<bool>>(false);
        platform::PageReply respond = [self, reply, answered](bool ok, std::string answer) {
            if (answered->exchange(true)) return;
            std::string envelope = ok ? "{\"ok\":true,\"value\":" + answer + "}"
                                      : "{\"ok\":false,\"error\":" + to_json_text(Json(answer)) + "}";
            self->on_loop([reply, envelope = std::move(envelope)] {
                platform::assert_on_main_loop_thread();
                send_answer(reply, envelope);
                webkit_script_message_reply_unref(reply);
            });
        };
        if (!call) {
            respond(false, call.error().chained());
            return TRUE;
        }
        self->handle_call(*call, std::move(respond));
        return TRUE;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
        platform::assert_on_main_loop_thread();
        auto* self = static_cast<GtkDesktopShell*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        std::string uri = webkit_uri_request_get_uri(request);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            uri.rfind(std::string(kPageOrigin) + "/", 0) == 0) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        // Nothing leaves the program's origin; a web link the user clicked
        // opens in the browser instead.
        bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        if (clicked && is_web_link(uri) && self->options_.opener != nullptr) (void)self->options_.opener->open(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static void on_realize_without_user_resize(GtkWidget* window, gpointer) {
        if (GdkWindow* shown = gtk_widget_get_window(window)) {
            gdk_window_set_functions(shown,
                                     static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
        }
    }

    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
        return TRUE;
    }

    static gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
        platform::assert_on_main_loop_thread();
        auto* self = static_cast<GtkDesktopShell*>(data);
        std::string label = self->label_of(window);
        return self->hooks_.on_close_requested && self->hooks_.on_close_requested(label) ? TRUE : FALSE;
    }

    static void on_destroy(GtkWidget* window, gpointer data) {
        platform::assert_on_main_loop_thread();
        auto* self = static_cast<GtkDesktopShell*>(data);
        std::string label = self->label_of(window);
        std::lock_guard lock(self->windows_mutex_);
        auto it = self->windows_.find(label);
        if (it == self->windows_.end()) return;
        // The window's record goes now; no later signal of its window or its
        // page may reach it.
        ShellWindow* w = it->second.get();
        g_signal_handlers_disconnect_by_data(window, w);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w->view), w);
        self->windows_.erase(it);
    }

    static void on_active(GObject* window, GParamSpec*, gpointer data) {
        static_cast<ShellWindow*>(data)->focused.store(gtk_window_is_active(GTK_WINDOW(window)) != 0);
    }

    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        static_cast<ShellWindow*>(data)->maximized.store((event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
        return FALSE;
    }

    std::string label_of(GtkWidget* window) {
        std::lock_guard lock(windows_mutex_);
        for (auto& [label, w] : windows_) {
            if (w->window == window) return label;
        }
        return {};
    }

    GtkShellOptions options_;
    GdkPixbuf* icon_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    platform::ShellHooks hooks_;
    std::thread::id loop_thread_;
    std::mutex windows_mutex_;
    std::map<std::string, std::unique_ptr<ShellWindow>> windows_;
    std::unique_ptr<TestBridge> test_bridge_;
    std::unique_ptr<MediaServer> media_server_;
};

}  // namespace

Result<std::unique_ptr<platform::DesktopShell>> make_gtk_desktop_shell(GtkShellOptions options) {
    // The first window needs to know whether OpenGL runs on a GPU; finding
    // out loads the GPU's driver, which goes on while GTK starts.
    (void)platform::hardware_gl_check();
    // On Wayland the windows go through XWayland where it runs: the overlay's
    // click-through and the global key grab work only there.
    if (platform::is_wayland_session()) gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(nullptr, nullptr)) return fail("could not open the display (is DISPLAY set?)");
    platform::claim_main_loop_thread();
    return std::unique_ptr<platform::DesktopShell>(new GtkDesktopShell(std::move(options)));
}

}  // namespace brivet
