#include "platform/linux/tray_indicator.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <memory>

#include "base/files.hpp"
#include "base/temp_dir.hpp"
#include "platform/linux/main_loop_thread.hpp"

namespace brivet {

namespace {

struct MenuAction {
    std::function<void(const std::string&)> on_menu;
    std::string id;
};

}  // namespace

Result<void> create_indicator_tray(const platform::TraySpec& spec) {
    // The indicator takes its icon from a file: keep it in the private
    // temporary folder.
    platform::assert_on_main_loop_thread();
    auto root = private_temp_root();
    if (!root) return fail(std::move(root.error()).context("could not prepare the tray icon"));
    auto icon_written = write_file_atomic(*root / "brivet-tray.png", spec.png_icon, 0600);
    if (!icon_written) return fail(std::move(icon_written.error()).context("could not prepare the tray icon"));

    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : spec.items) {
        GtkWidget* entry =
            item.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
        if (!item.id.empty()) {
            auto* action = new MenuAction{spec.on_menu, item.id};
            g_signal_connect_data(
                entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                    auto* a = static_cast<MenuAction*>(data);
                    if (a->on_menu) a->on_menu(a->id);
                }),
                action, [](gpointer data, GClosure*) { delete static_cast<MenuAction*>(data); }, GConnectFlags{});
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);

    // With no tray host on the session bus the indicator falls back to a
    // status icon and looks for its icon folder in the icon theme's search
    // path; while the folder is not there, that search reads on past the end
    // of the list (a fault of the library that ends the program where the
    // memory after the list is zero). With the folder already in the list the
    // search stops at it.
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), root->c_str());
    AppIndicator* indicator = app_indicator_new_with_path(spec.id.c_str(), "brivet-tray",
                                                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS, root->c_str());
    if (indicator == nullptr) return fail("could not create the tray icon");
    app_indicator_set_title(indicator, spec.tooltip.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    // The indicator lives until the process ends.
    return {};
}

}  // namespace brivet
