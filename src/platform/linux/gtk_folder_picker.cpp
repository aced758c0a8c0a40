#include "platform/linux/gtk_folder_picker.hpp"

#include <gtk/gtk.h>

#include <future>
#include <memory>
#include <utility>

#include "platform/linux/c_handles.hpp"
#include "platform/linux/glib_post.hpp"
#include "platform/linux/main_loop_thread.hpp"

namespace brivet::platform {
namespace {

using Answer = Result<std::optional<std::string>>;

// One open chooser and the answer its asker waits for. Whatever closes the
// chooser, the answer is given exactly once: a chooser that goes away without
// a response counts as cancelled.
struct Pick {
    std::promise<Answer> promise;
    bool answered = false;

    void answer(Answer a) {
        if (answered) return;
        answered = true;
        promise.set_value(std::move(a));
    }
};

// The window the chooser belongs to: the program's active window, else its
// first visible ordinary one (never the overlay, a menu or another chooser).
GtkWindow* owner_window() {
    GList* all = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* l = all; l != nullptr; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        if (gtk_window_get_window_type(w) != GTK_WINDOW_TOPLEVEL || !gtk_widget_get_visible(GTK_WIDGET(w)) ||
            gtk_window_get_skip_taskbar_hint(w) || gtk_window_get_transient_for(w) != nullptr) {
            continue;
        }
        if (gtk_window_is_active(w)) {
            found = w;
            break;
        }
        if (found == nullptr) found = w;
    }
    g_list_free(all);
    return found;
}

void on_response(GtkNativeDialog* chooser, gint response, gpointer data) {
    assert_on_main_loop_thread();
    auto& pick = *static_cast<std::shared_ptr<Pick>*>(data);
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (const GlibText name{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))}) chosen = name.get();
    }
    pick->answer(std::move(chosen));
    g_object_unref(chooser);  // the last reference: the chooser and this handler's data go
}

void forget_pick(gpointer data, GClosure*) {
    auto* pick = static_cast<std::shared_ptr<Pick>*>(data);
    (*pick)->answer(std::optional<std::string>());
    delete pick;
}

// On the GTK main loop.
void open_chooser(const std::shared_ptr<Pick>& pick, const std::string& title, const std::string& start) {
    assert_on_main_loop_thread();
    if (gdk_display_get_default() == nullptr) {
        pick->answer(fail("no display is open"));
        return;
    }
    GtkWindow* owner = owner_window();
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), owner, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    if (chooser == nullptr) {
        pick->answer(fail("GTK made no file chooser"));
        return;
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), owner != nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_local_only(files, TRUE);
    gtk_file_chooser_set_create_folders(files, TRUE);
    if (g_path_is_absolute(start.c_str()) && g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(files, start.c_str());
    }
    g_signal_connect_data(chooser, "response", G_CALLBACK(on_response), new std::shared_ptr<Pick>(pick), forget_pick,
                          GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

Answer GtkFolderPicker::pick_folder(const std::string& title, const std::string& start) {
    GMainContext* loop = g_main_context_default();
    // The loop's own thread would wait for itself.
    if (g_main_context_is_owner(loop)) return fail("the folder picker cannot wait on the event loop's own thread");
    // A running GTK main loop owns its context for as long as it runs; a
    // context nobody owns would never show the chooser.
    if (g_main_context_acquire(loop)) {
        g_main_context_release(loop);
        return fail("no GTK event loop is running");
    }
    auto pick = std::make_shared<Pick>();
    auto answer = pick->promise.get_future();
    post_to_glib_loop([pick, title, start] { open_chooser(pick, title, start); });
    pick.reset();  // from here the loop alone holds it
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return fail("the event loop ended before the chooser opened");
    }
}

}  // namespace brivet::platform
