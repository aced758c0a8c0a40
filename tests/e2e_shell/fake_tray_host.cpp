// A stand-in for a desktop's tray: it serves the StatusNotifierWatcher on
// the session bus named by DBUS_SESSION_BUS_ADDRESS and waits for a tray
// icon to register; then, once a line arrives on standard input, finds the
// menu item labelled ARGV[1] in the icon's exported menu and clicks it.
// Prints "watching", "registered" and "clicked <id>"; exits 1 with the
// reason on standard error, or after 300 s without an icon.
//
// usage: fake_tray_host LABEL
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Introspection data for the one interface this host serves; main registers only its first
// interface, routing method calls to on_method and property reads to on_property.
constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>)";

// State shared by main, the D-Bus callbacks and the main-loop sources through a pointer to it.
// status starts at 1, so any end other than a delivered click exits with failure; item_owner and
// item_path are set when an item registers and are read by every later call.
struct Host {
    GMainLoop* loop = nullptr;
    GDBusConnection* bus = nullptr;
    std::string label;
    std::string item_owner, item_path;
    int status = 1;
};

// Stops the main loop; main then returns the status recorded here.
void finish(Host& host, int status) {
    host.status = status;
    g_main_loop_quit(host.loop);
}

void fail(Host& host, const std::string& why) {
    std::fprintf(stderr, "fake_tray_host: %s\n", why.c_str());
    finish(host, 1);
}

// Depth-first search of a dbusmenu layout (ia{sv}av) for a label.
std::optional<int> find_item(GVariant* layout, const std::string& label) {
    // The '@' formats hand back new references to the properties and children, so both are
    // released before returning; the "&s" label is borrowed from props and is only read while
    // props is alive. A node is checked before its children, and the first match ends the search:
    // a root without a label whose child id 3 carries the wanted label yields 3.
    gint32 id = 0;
    GVariant* props = nullptr;
    GVariant* children = nullptr;
    g_variant_get(layout, "(i@a{sv}@av)", &id, &props, &children);
    std::optional<int> found;
    const gchar* text = nullptr;
    if (g_variant_lookup(props, "label", "&s", &text) && label == text) found = id;
    GVariantIter iter;
    g_variant_iter_init(&iter, children);
    GVariant* child = nullptr;
    // Each child unpacked from "v" is a new reference, released once its subtree has been
    // searched.
    while (!found && g_variant_iter_next(&iter, "v", &child)) {
        found = find_item(child, label);
        g_variant_unref(child);
    }
    g_variant_unref(props);
    g_variant_unref(children);
    return found;
}

// Makes a blocking call on the registered item's owner with a 10 s timeout, and checks the reply
// against reply_type. On failure it returns null and sets error_text to "Method: message".
GVariant* call(Host& host, const std::string& path, const char* iface, const char* method, GVariant* args,
               const char* reply_type, std::string& error_text) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(host.bus, host.item_owner.c_str(), path.c_str(), iface, method, args,
                                    G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) {
        error_text = std::string(method) + ": " + error->message;
        g_error_free(error);
    }
    return reply;
}

// Runs once from the main loop after a registration. It blocks on standard input until a line
// arrives, ignoring what that line says. It then reads the item's Menu property, fetches the whole
// layout, and sends "clicked" to the matching id.
gboolean click_item(gpointer data) {
    Host& host = *static_cast<Host*>(data);
    char line[64];
    // The comma expression records the failure and still returns G_SOURCE_REMOVE, so the idle
    // source never runs again.
    if (!std::fgets(line, sizeof(line), stdin))
        return fail(host, "standard input ended before a click"), G_SOURCE_REMOVE;
    std::string error_text;
    GVariant* menu = call(host, host.item_path, "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), "(v)", error_text);
    if (!menu) return fail(host, error_text), G_SOURCE_REMOVE;
    GVariant* inner = nullptr;
    g_variant_get(menu, "(v)", &inner);
    const std::string menu_path = g_variant_get_string(inner, nullptr);
    g_variant_unref(inner);
    g_variant_unref(menu);

    const gchar* no_properties[] = {nullptr};
    // Parent 0 is the menu's root and depth -1 asks for every level below it.
    GVariant* layout = call(host, menu_path, "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii^as)", 0, -1, no_properties), "(u(ia{sv}av))", error_text);
    if (!layout) return fail(host, error_text), G_SOURCE_REMOVE;
    // Child 1 of the reply is the layout tuple; child 0 is the revision number.
    GVariant* root = g_variant_get_child_value(layout, 1);
    std::optional<int> id = find_item(root, host.label);
    g_variant_unref(root);
    g_variant_unref(layout);
    if (!id) return fail(host, "no menu item labelled \"" + host.label + "\""), G_SOURCE_REMOVE;

    // The event data is an int32 0 and the timestamp is 0.
    GVariant* done = call(host, menu_path, "com.canonical.dbusmenu", "Event",
                          g_variant_new("(isvu)", *id, "clicked", g_variant_new_int32(0), 0u), "()", error_text);
    if (!done) return fail(host, error_text), G_SOURCE_REMOVE;
    g_variant_unref(done);
    std::printf("clicked %d\n", *id);
    std::fflush(stdout);
    finish(host, 0);
    return G_SOURCE_REMOVE;
}

// Any method other than an item's registration, such as a host's, gets an empty reply. Each
// registration overwrites the item's owner and path and schedules its own click.
void on_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* params,
               GDBusMethodInvocation* invocation, gpointer data) {
    Host& host = *static_cast<Host*>(data);
    if (std::strcmp(method, "RegisterStatusNotifierItem") == 0) {
        const gchar* service = nullptr;
        g_variant_get(params, "(&s)", &service);
        // An item names either its object path (on the caller's connection)
        // or a bus name (with the item at the standard path).
        const bool is_path = service[0] == '/';
        host.item_owner = is_path ? sender : service;
        host.item_path = is_path ? service : "/StatusNotifierItem";
        g_dbus_method_invocation_return_value(invocation, nullptr);
        std::printf("registered\n");
        std::fflush(stdout);
        g_idle_add(click_item, &host);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// No error is ever raised: every other property, including the registered items, reads as an empty
// string list.
GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                      gpointer) {
    if (std::strcmp(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (std::strcmp(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: fake_tray_host LABEL\n", stderr);
        return 2;
    }
    Host host;
    host.label = argv[1];
    GError* error = nullptr;
    // The bus is the one named by DBUS_SESSION_BUS_ADDRESS, which FakeTray points at its private
    // daemon.
    host.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!host.bus) {
        std::fprintf(stderr, "fake_tray_host: no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
    // The object is in place before the name is requested, so a call that arrives as soon as the
    // name is owned finds it.
    g_dbus_connection_register_object(host.bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, &host, nullptr,
                                      nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        host.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    // answer stays 0 when the call itself failed; any reply other than 1 ends the run.
    guint32 answer = 0;
    if (owned) g_variant_get(owned, "(u)", &answer);
    if (answer != 1 /* primary owner */) {
        std::fputs("fake_tray_host: could not own org.kde.StatusNotifierWatcher\n", stderr);
        return 1;
    }
    g_variant_unref(owned);
    // FakeTray waits for this line before the program is started, so the watcher exists when the
    // tray icon looks for it.
    std::printf("watching\n");
    std::fflush(stdout);

    host.loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add_seconds(
        300, [](gpointer data) { return fail(*static_cast<Host*>(data), "no tray icon registered"), G_SOURCE_REMOVE; },
        &host);
    // The loop runs until a click completes (status 0) or a failure or the 300 s timeout ends it
    // (status 1).
    g_main_loop_run(host.loop);
    return host.status;
}
