/*
 * Starts drags of files out of the application under GTK. drag_files turns the paths into a
 * text/uri-list and creates an invisible source widget on first use. It begins a GTK drag and
 * stores the list under the drag context. GTK then asks for the data through drag-data-get and
 * finishes the drag with drag-end, which drops the entry. Everything except posting a task expects
 * the main loop thread; post_to_event_loop sends work there.
 */
#include "platform/linux/gtk_drag_out.hpp"

#include <gtk/gtk.h>

#include <map>

#include "platform/linux/c_handles.hpp"
#include "platform/linux/glib_post.hpp"
#include "platform/linux/main_loop_thread.hpp"

namespace brivet::platform {

// Each path is made absolute and turned into a file URI; lines end in CRLF, an empty list gives an
// empty string, and the first failure stops the whole list.
Result<std::string> file_uri_list(const std::vector<std::filesystem::path>& paths) {
    std::string text;
    for (const auto& p : paths) {
        std::error_code ec;
        auto abs = std::filesystem::absolute(p, ec);
        if (ec) return fail(Error::os(ec.value()).context(fmt::format("could not resolve {}", p.string())));
        GError* err = nullptr;
        GlibText uri(g_filename_to_uri(abs.c_str(), nullptr, &err));
        if (!uri) {
            // Takes ownership of the GError so it is freed on return; the message is copied out
            // first.
            const GErrorPtr owned(err);
            std::string msg = err ? err->message : "invalid file name";
            return fail(Error(msg).context(fmt::format("could not name {} as a URI", p.string())));
        }
        text += uri.get();
        text += "\r\n";
    }
    return text;
}

// The drag source is an invisible widget of our own, so the web view's own
// drag handlers never see these drags. Each drag's URI list lives until its
// drag-end.
struct GtkDragOut::State {
    GtkWidget* source = nullptr;
    // Each key holds a reference taken when the drag began, released on drag-end or in the
    // destructor.
    std::map<GdkDragContext*, std::string> drags;
    gulong data_handler = 0;
    gulong end_handler = 0;

    static void on_data_get(GtkWidget*, GdkDragContext* ctx, GtkSelectionData* data, guint, guint, gpointer self) {
        assert_on_main_loop_thread();
        auto* st = static_cast<State*>(self);
        auto it = st->drags.find(ctx);
        // A request for a drag no longer tracked gets no data.
        if (it == st->drags.end()) return;
        gtk_selection_data_set(data, gdk_atom_intern_static_string("text/uri-list"), 8,
                               reinterpret_cast<const guchar*>(it->second.data()),
                               static_cast<gint>(it->second.size()));
    }
    static void on_end(GtkWidget*, GdkDragContext* ctx, gpointer self) {
        assert_on_main_loop_thread();
        auto* st = static_cast<State*>(self);
        // The reference is dropped only for a tracked context, so each one is released once.
        if (st->drags.erase(ctx) > 0) g_object_unref(ctx);
    }
    void ensure_source() {
        if (source) return;
        source = gtk_invisible_new();
        // Sinks the floating reference so the widget lives until the destructor's unref.
        g_object_ref_sink(source);
        // Realized so that the widget has a window GTK can start drags from.
        gtk_widget_realize(source);
        data_handler = g_signal_connect(source, "drag-data-get", G_CALLBACK(on_data_get), this);
        end_handler = g_signal_connect(source, "drag-end", G_CALLBACK(on_end), this);
    }
    ~State() {
        // An unused State touches no GTK objects, so it may be destroyed off the main loop.
        if (source != nullptr || !drags.empty()) assert_on_main_loop_thread();
        for (auto& [ctx, _] : drags) g_object_unref(ctx);
        if (source) {
            g_signal_handler_disconnect(source, data_handler);
            g_signal_handler_disconnect(source, end_handler);
            gtk_widget_destroy(source);
            g_object_unref(source);
        }
    }
};

GtkDragOut::GtkDragOut() : state_(std::make_shared<State>()) {}

GtkDragOut::~GtkDragOut() = default;

Result<void> GtkDragOut::post_to_event_loop(std::function<void()> task) {
    platform::post_to_glib_loop(std::move(task));
    return {};
}

Result<void> GtkDragOut::drag_files(const std::vector<std::filesystem::path>& paths) {
    assert_on_main_loop_thread();
    auto uris = file_uri_list(paths);
    if (!uris) return fail(std::move(uris.error()));
    State& st = *state_;
    st.ensure_source();

    // Give up the pointer grab the page's gesture left (the web view holds
    // it while the button is down), so the drag can take the pointer.
    if (GdkDisplay* display = gdk_display_get_default()) {
        gdk_seat_ungrab(gdk_display_get_default_seat(display));
    }
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, 0);
    // Button 1, no triggering event, and -1,-1 for the current pointer position.
    GdkDragContext* ctx = gtk_drag_begin_with_coordinates(st.source, targets, GDK_ACTION_COPY, 1, nullptr, -1, -1);
    gtk_target_list_unref(targets);
    if (!ctx) return fail("the desktop refused to start a drag");
    // The extra reference keeps the context valid as a map key until drag-end.
    st.drags.emplace(GDK_DRAG_CONTEXT(g_object_ref(ctx)), std::move(*uris));
    return {};
}

int GtkDragOut::drags_in_progress() const { return static_cast<int>(state_->drags.size()); }

void GtkDragOut::cancel_all() {
    assert_on_main_loop_thread();
    std::vector<GdkDragContext*> ctxs;
    for (auto& [ctx, _] : state_->drags) ctxs.push_back(ctx);
    // The contexts are copied first, so drag-end handlers that erase entries cannot disturb this
    // loop.
    for (auto* ctx : ctxs) gtk_drag_cancel(ctx);
}

}  // namespace brivet::platform
