// A scripted screen chooser for the desktop portal: it implements
// org.freedesktop.impl.portal.ScreenCast on the session bus, so the real
// xdg-desktop-portal front end can serve a screen cast without a compositor.
//
// It answers Start with the PipeWire node written in CONTROL/node (and the
// size in CONTROL/size, "WxH"). While CONTROL/refuse exists it answers as a
// user who cancelled the picker. It keeps what it grants as restore data and,
// given the same data back, grants again without "asking". Each choice is
// logged to CONTROL/log as "asked" or "restored". Calling EndSessions on
// org.brivet.TestScreenCast ends every session as a desktop that stops the
// share does.
//
// Usage: test_screencast_backend CONTROL_DIR  (prints "ready" once it owns its name)
#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr const char* kBusName = "org.freedesktop.impl.portal.desktop.brivettest";
constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRestoreVendor = "brivettest";

constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.impl.portal.ScreenCast">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="SelectSources">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <property name="AvailableSourceTypes" type="u" access="read"/>
    <property name="AvailableCursorModes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.brivet.TestScreenCast">
    <method name="EndSessions"/>
  </interface>
</node>)";

constexpr const char* kSessionIntrospection = R"(
<node>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

struct Backend {
    std::string control;
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* session_info = nullptr;
    // Session object paths with their registration ids.
    std::set<std::pair<std::string, guint>> sessions;
    // Restore data granted so far.
    std::set<std::string> granted;
    unsigned grants = 0;
    // Per session: whether its sources were restored, and the restore id.
    std::string pending_restore;
};

std::string read_control(const Backend& b, const char* name) {
    std::ifstream in(b.control + "/" + name);
    std::string line;
    std::getline(in, line);
    return line;
}

bool control_exists(const Backend& b, const char* name) { return std::ifstream(b.control + "/" + name).good(); }

void log_line(const Backend& b, const std::string& line) {
    std::ofstream(b.control + "/log", std::ios::app) << line << "\n";
}

void register_session(Backend& b, const gchar* path) {
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar* object_path, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer data) {
            auto* backend = static_cast<Backend*>(data);
            for (auto it = backend->sessions.begin(); it != backend->sessions.end(); ++it) {
                if (it->first == object_path) {
                    g_dbus_connection_unregister_object(backend->bus, it->second);
                    backend->sessions.erase(it);
                    break;
                }
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) -> GVariant* {
            return g_variant_new_uint32(1);
        },
        nullptr,
        {}};
    const guint id =
        g_dbus_connection_register_object(b.bus, path, b.session_info->interfaces[0], &vtable, &b, nullptr, nullptr);
    if (id) b.sessions.insert({path, id});
}

GVariant* reply(guint32 response, GVariantBuilder* results) {
    return g_variant_new("(u@a{sv})", response, g_variant_builder_end(results));
}

void handle_method(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                   GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto& b = *static_cast<Backend*>(data);
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    const std::string name = method;
    if (std::string(interface) == "org.brivet.TestScreenCast") {
        for (const auto& [path, id] : b.sessions) {
            g_dbus_connection_emit_signal(b.bus, nullptr, path.c_str(), "org.freedesktop.impl.portal.Session", "Closed",
                                          nullptr, nullptr);
            g_dbus_connection_unregister_object(b.bus, id);
        }
        b.sessions.clear();
        log_line(b, "ended");
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    if (name == "CreateSession") {
        const gchar* session = nullptr;
        g_variant_get_child(params, 1, "&o", &session);
        register_session(b, session);
        g_dbus_method_invocation_return_value(invocation, reply(0, &results));
        return;
    }
    GVariant* options = g_variant_get_child_value(params, name == "Start" ? 4 : 3);
    if (name == "SelectSources") {
        b.pending_restore.clear();
        const gchar* vendor = nullptr;
        guint32 version = 0;
        GVariant* restored = nullptr;
        if (g_variant_lookup(options, "restore_data", "(&suv)", &vendor, &version, &restored)) {
            if (std::string(vendor) == kRestoreVendor && g_variant_is_of_type(restored, G_VARIANT_TYPE_STRING)) {
                const std::string id = g_variant_get_string(restored, nullptr);
                if (b.granted.count(id)) b.pending_restore = id;
            }
            g_variant_unref(restored);
        }
        guint32 types = 0, cursor = 0, persist = 0;
        g_variant_lookup(options, "types", "u", &types);
        g_variant_lookup(options, "cursor_mode", "u", &cursor);
        g_variant_lookup(options, "persist_mode", "u", &persist);
        log_line(b, "select types=" + std::to_string(types) + " cursor_mode=" + std::to_string(cursor) +
                        " persist_mode=" + std::to_string(persist));
        g_variant_unref(options);
        g_dbus_method_invocation_return_value(invocation, reply(0, &results));
        return;
    }
    if (name == "Start") {
        g_variant_unref(options);
        std::string id = b.pending_restore;
        log_line(b, id.empty() ? "asked" : "restored");
        if (id.empty() && control_exists(b, "refuse")) {
            log_line(b, "refused");
            g_dbus_method_invocation_return_value(invocation, reply(1, &results));
            return;
        }
        if (id.empty()) id = "grant-" + std::to_string(++b.grants);
        b.granted.insert(id);
        const guint32 node = static_cast<guint32>(std::stoul("0" + read_control(b, "node")));
        int width = 0, height = 0;
        std::sscanf(read_control(b, "size").c_str(), "%dx%d", &width, &height);
        GVariantBuilder props;
        g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&props, "{sv}", "size", g_variant_new("(ii)", width, height));
        g_variant_builder_add(&props, "{sv}", "source_type", g_variant_new_uint32(1));
        GVariantBuilder streams;
        g_variant_builder_init(&streams, G_VARIANT_TYPE("a(ua{sv})"));
        g_variant_builder_add(&streams, "(u@a{sv})", node, g_variant_builder_end(&props));
        g_variant_builder_add(&results, "{sv}", "streams", g_variant_builder_end(&streams));
        g_variant_builder_add(&results, "{sv}", "persist_mode", g_variant_new_uint32(2));
        g_variant_builder_add(&results, "{sv}", "restore_data",
                              g_variant_new("(suv)", kRestoreVendor, 1u, g_variant_new_string(id.c_str())));
        g_dbus_method_invocation_return_value(invocation, reply(0, &results));
        return;
    }
    g_variant_unref(options);
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
}

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                       gpointer) {
    const std::string p = name;
    if (p == "AvailableSourceTypes") return g_variant_new_uint32(1 | 2);
    if (p == "AvailableCursorModes") return g_variant_new_uint32(1 | 2);
    return g_variant_new_uint32(4);  // version
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CONTROL_DIR\n", argv[0]);
        return 2;
    }
    Backend b;
    b.control = argv[1];
    GError* error = nullptr;
    b.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!b.bus) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    b.session_info = g_dbus_node_info_new_for_xml(kSessionIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {handle_method, get_property, nullptr, {}};
    for (int i = 0; i < 2; ++i) {
        if (!g_dbus_connection_register_object(b.bus, kObjectPath, info->interfaces[i], &vtable, &b, nullptr, &error)) {
            std::fprintf(stderr, "could not register: %s\n", error->message);
            return 1;
        }
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name_on_connection(
        b.bus, kBusName, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer) {
            std::printf("ready\n");
            std::fflush(stdout);
        },
        [](GDBusConnection*, const gchar* name, gpointer loop) {
            std::fprintf(stderr, "lost the name %s\n", name);
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
        },
        loop, nullptr);
    g_main_loop_run(loop);
    return 1;
}
