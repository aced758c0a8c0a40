// A scripted desktop portal back end: it implements
// org.freedesktop.impl.portal.ScreenCast and
// org.freedesktop.impl.portal.GlobalShortcuts on the session bus, so the real
// xdg-desktop-portal front end can serve a screen cast and global shortcuts
// without a compositor.
//
// The screen chooser answers Start with the PipeWire node written in
// CONTROL/node (and the size in CONTROL/size, "WxH"). While CONTROL/refuse
// exists it answers as a user who cancelled the picker. It keeps what it
// grants as restore data and, given the same data back, grants again without
// "asking". Each choice is logged to CONTROL/log as "asked" or "restored".
// Calling EndSessions on org.brivet.TestScreenCast ends every screen-cast
// session as a desktop that stops the share does.
//
// The shortcuts binder logs each shortcut it is asked to bind to CONTROL/log
// as "bind ID trigger=TRIGGER" and binds it, unless CONTROL/refuse-shortcuts
// exists: then it logs "shortcuts refused" and answers as a desktop that
// declines. Calling Press(ID) on org.brivet.TestGlobalShortcuts presses and
// releases the shortcut ID in every session that bound it, as the user
// typing its keys does, and answers how many sessions that was.
//
// A method named on a line of CONTROL/unanswered is never answered, as by a
// desktop that hangs or a dialog nobody answers: the back end logs
// "unanswered METHOD" and holds the call until the front end closes its
// request, then logs "closed METHOD".
//
// Usage: test_screencast_backend CONTROL_DIR  (prints "ready" once it owns its name)
#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Must match DBusName in the .portal file PortalDesktop writes, or the front end does not route
// ScreenCast and GlobalShortcuts calls here.
constexpr const char* kBusName = "org.freedesktop.impl.portal.desktop.brivettest";
// Every interface in kIntrospection is registered on this one path, and Activated and Deactivated
// are emitted from it.
constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
// First field of the restore data this back end hands out; restore data carrying any other vendor
// is never restored.
constexpr const char* kRestoreVendor = "brivettest";

// The org.freedesktop interfaces are what the front end calls; the org.brivet ones are controls
// the test calls directly with gdbus.
constexpr const char* kIntrospection = R"xml(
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
  <interface name="org.freedesktop.impl.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.brivet.TestGlobalShortcuts">
    <method name="Press">
      <arg type="s" name="shortcut_id" direction="in"/>
      <arg type="u" name="sessions" direction="out"/>
    </method>
  </interface>
</node>)xml";

constexpr const char* kShortcutsImpl = "org.freedesktop.impl.portal.GlobalShortcuts";

// Registered at each session path the front end passes to a CreateSession, so the front end can
// close that session.
constexpr const char* kSessionIntrospection = R"(
<node>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// Registered only while a call is held, at the request path the front end passed, so the front
// end's Close of that request reaches it.
constexpr const char* kRequestIntrospection = R"(
<node>
  <interface name="org.freedesktop.impl.portal.Request">
    <method name="Close"/>
  </interface>
</node>)";

struct Backend;

// A call held unanswered, with the Request object the front end closes it by.
struct HeldCall {
    // The back end to log to, whose connection unregisters the request.
    Backend* backend;
    std::string method;
    // Answered only when the request is closed; until then the front end's call stays pending.
    GDBusMethodInvocation* invocation;
    // Registration id of the Request object; the Close handler unregisters by it, which also frees
    // this HeldCall.
    guint object = 0;
};

// A single Backend lives in main for the whole process and is the user data of the portal and
// session objects, so every handler shares its state.
struct Backend {
    std::string control;
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* session_info = nullptr;
    GDBusNodeInfo* request_info = nullptr;
    // Session object paths with their registration ids.
    std::set<std::pair<std::string, guint>> sessions;
    // Shortcut sessions among them, with the shortcuts (id, trigger) each bound.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> shortcut_sessions;
    // Restore data granted so far.
    std::set<std::string> granted;
    // Numbers fresh restore ids: the first new grant is grant-1, the next grant-2.
    unsigned grants = 0;
    // Per session: whether its sources were restored, and the restore id.
    std::string pending_restore;
};

// Only the first line counts; a missing file reads as an empty string.
std::string read_control(const Backend& b, const char* name) {
    std::ifstream in(b.control + "/" + name);
    std::string line;
    std::getline(in, line);
    return line;
}

// Only whether the file opens for reading matters, not what it holds.
bool control_exists(const Backend& b, const char* name) { return std::ifstream(b.control + "/" + name).good(); }

// The file is opened anew for each line, so the test may remove the log between cases and the next
// line starts a fresh one.
void log_line(const Backend& b, const std::string& line) {
    std::ofstream(b.control + "/log", std::ios::app) << line << "\n";
}

// Read again on every call, so the test can add or remove methods while the back end runs; a line
// must equal the method name exactly, and a missing file holds nothing.
bool unanswered(const Backend& b, const std::string& method) {
    std::ifstream in(b.control + "/unanswered");
    for (std::string line; std::getline(in, line);) {
        if (line == method) return true;
    }
    return false;
}

// Holds the call; the front end's Close of its request ends it.
void hold(Backend& b, const std::string& method, GVariant* params, GDBusMethodInvocation* invocation) {
    // Argument 0 of every held portal method is the request handle, the path at which the front
    // end expects a Request object.
    const gchar* handle = nullptr;
    g_variant_get_child(params, 0, "&o", &handle);
    auto* held = new HeldCall{&b, method, invocation};
    // Only method_call is set, and the Request interface's one method is Close. The handler logs
    // first, then ends the held call with response 2 and no results, answers the Close, and
    // unregisters the object, whose destroy notify deletes the HeldCall.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* close, gpointer data) {
            auto* call = static_cast<HeldCall*>(data);
            log_line(*call->backend, "closed " + call->method);
            GVariantBuilder results;
            g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
            g_dbus_method_invocation_return_value(call->invocation,
                                                  g_variant_new("(u@a{sv})", 2u, g_variant_builder_end(&results)));
            g_dbus_method_invocation_return_value(close, nullptr);
            g_dbus_connection_unregister_object(call->backend->bus, call->object);
        },
        nullptr,
        nullptr,
        {}};
    // The HeldCall is owned by this registration: the destroy notify deletes it when the object is
    // unregistered, and as long as no Close comes it stays.
    held->object = g_dbus_connection_register_object(
        b.bus, handle, b.request_info->interfaces[0], &vtable, held,
        [](gpointer data) { delete static_cast<HeldCall*>(data); }, nullptr);
    // Logged only after the Request object exists, so once the test sees this line a Close from
    // the front end has somewhere to go.
    log_line(b, "unanswered " + method);
}

// Session objects take Close, which drops the session from both sessions and shortcut_sessions so
// Press no longer reaches it, and read every property as 1. A failed registration returns 0 and is
// not recorded.
void register_session(Backend& b, const gchar* path) {
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar* object_path, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer data) {
            auto* backend = static_cast<Backend*>(data);
            // sessions is ordered by path and id together, so the path is found by a linear walk;
            // the break is needed because erase leaves the iterator invalid.
            for (auto it = backend->sessions.begin(); it != backend->sessions.end(); ++it) {
                if (it->first == object_path) {
                    g_dbus_connection_unregister_object(backend->bus, it->second);
                    backend->sessions.erase(it);
                    break;
                }
            }
            // For a screen-cast session there is no entry here and nothing changes.
            backend->shortcut_sessions.erase(object_path);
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

// Ends the builder, so each results builder goes into one reply only.
GVariant* reply(guint32 response, GVariantBuilder* results) {
    return g_variant_new("(u@a{sv})", response, g_variant_builder_end(results));
}

// The global shortcuts binder and its Press control.
void handle_shortcuts(Backend& b, const std::string& method, GVariant* params, GDBusMethodInvocation* invocation) {
    // Each session that bound the wanted id gets an Activated and then a Deactivated signal, as
    // one press and release, and counts once. With two sessions bound to save-clip the answer is
    // 2; with none it is 0 and only the log line shows the call.
    if (method == "Press") {
        const gchar* wanted = nullptr;
        g_variant_get(params, "(&s)", &wanted);
        guint32 pressed = 0;
        for (const auto& [session, bound] : b.shortcut_sessions) {
            for (const auto& [id, trigger] : bound) {
                if (id != wanted) continue;
                for (const char* signal : {"Activated", "Deactivated"}) {
                    GVariantBuilder options;
                    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
                    // Timestamps are milliseconds of the monotonic clock, taken afresh for each
                    // signal.
                    const auto now = static_cast<guint64>(g_get_monotonic_time() / 1000);
                    // A null destination broadcasts the signal, for the front end to match to its
                    // session.
                    g_dbus_connection_emit_signal(
                        b.bus, nullptr, kObjectPath, kShortcutsImpl, signal,
                        g_variant_new("(ost@a{sv})", session.c_str(), id.c_str(), now, g_variant_builder_end(&options)),
                        nullptr);
                }
                ++pressed;
            }
        }
        log_line(b, std::string("pressed ") + wanted + " in " + std::to_string(pressed));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", pressed));
        return;
    }
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    const gchar* session = nullptr;
    // Argument 1 is the session handle for CreateSession, BindShortcuts and ListShortcuts alike.
    g_variant_get_child(params, 1, "&o", &session);
    if (method == "CreateSession") {
        register_session(b, session);
        // operator[] adds an empty list, marking the path as a shortcut session: EndSessions
        // leaves it alone and BindShortcuts accepts it.
        b.shortcut_sessions[session];
        g_dbus_method_invocation_return_value(invocation, reply(0, &results));
        return;
    }
    // A session this back end never created gets response 2 and binds nothing.
    if (!b.shortcut_sessions.count(session)) {
        g_dbus_method_invocation_return_value(invocation, reply(2, &results));
        return;
    }
    auto& bound = b.shortcut_sessions[session];
    if (method == "BindShortcuts") {
        GVariantIter* shortcuts = nullptr;
        g_variant_get_child(params, 2, "a(sa{sv})", &shortcuts);
        const gchar* id = nullptr;
        GVariant* props = nullptr;
        std::vector<std::pair<std::string, std::string>> asked;
        // The @ form takes a reference to each props dictionary, released at the end of every
        // turn.
        while (g_variant_iter_next(shortcuts, "(&s@a{sv})", &id, &props)) {
            const gchar* trigger = "";
            // A shortcut without preferred_trigger is bound with an empty trigger.
            g_variant_lookup(props, "preferred_trigger", "&s", &trigger);
            asked.emplace_back(id, trigger);
            log_line(b, std::string("bind ") + id + " trigger=" + trigger);
            g_variant_unref(props);
        }
        g_variant_iter_free(shortcuts);
        // The bind lines are already logged when a refusal is checked, and a refused bind leaves
        // what the session bound before.
        if (control_exists(b, "refuse-shortcuts")) {
            log_line(b, "shortcuts refused");
            g_dbus_method_invocation_return_value(invocation, reply(2, &results));
            return;
        }
        // A successful bind replaces the session's whole list; shortcuts not asked for again are
        // dropped.
        bound = std::move(asked);
    }
    // BindShortcuts and ListShortcuts both answer with what is bound.
    GVariantBuilder list;
    // Each bound shortcut is reported with its preferred trigger as trigger_description.
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& [id, trigger] : bound) {
        GVariantBuilder props;
        g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&props, "{sv}", "trigger_description", g_variant_new_string(trigger.c_str()));
        g_variant_builder_add(&list, "(s@a{sv})", id.c_str(), g_variant_builder_end(&props));
    }
    g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&list));
    g_dbus_method_invocation_return_value(invocation, reply(0, &results));
}

// Handles every method on the main object, chosen by interface: held portal calls first, then the
// shortcuts binder and Press, then EndSessions, then the ScreenCast methods.
void handle_method(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                   GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto& b = *static_cast<Backend*>(data);
    const std::string name = method;
    // Only the two portal interfaces can be held, so Press and EndSessions always answer. A held
    // name matches in either interface: an unanswered CreateSession holds screen-cast and shortcut
    // sessions alike.
    const bool portal_method =
        std::string(interface) == kShortcutsImpl || std::string(interface) == "org.freedesktop.impl.portal.ScreenCast";
    if (portal_method && unanswered(b, name)) {
        hold(b, name, params, invocation);
        return;
    }
    if (std::string(interface) == kShortcutsImpl || std::string(interface) == "org.brivet.TestGlobalShortcuts") {
        handle_shortcuts(b, name, params, invocation);
        return;
    }
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    if (std::string(interface) == "org.brivet.TestScreenCast") {
        // Shortcut sessions are skipped. Each screen-cast session is told Closed and unregistered;
        // the entries leave the set afterwards in erase_if, since erasing inside this loop would
        // break the walk.
        for (const auto& [path, id] : b.sessions) {
            if (b.shortcut_sessions.count(path)) continue;
            g_dbus_connection_emit_signal(b.bus, nullptr, path.c_str(), "org.freedesktop.impl.portal.Session", "Closed",
                                          nullptr, nullptr);
            g_dbus_connection_unregister_object(b.bus, id);
        }
        std::erase_if(b.sessions, [&](const auto& s) { return !b.shortcut_sessions.count(s.first); });
        log_line(b, "ended");
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    // A ScreenCast CreateSession always succeeds, with empty results.
    if (name == "CreateSession") {
        const gchar* session = nullptr;
        g_variant_get_child(params, 1, "&o", &session);
        register_session(b, session);
        g_dbus_method_invocation_return_value(invocation, reply(0, &results));
        return;
    }
    // Start has parent_window before its options, so they are argument 4 there and argument 3 for
    // SelectSources.
    GVariant* options = g_variant_get_child_value(params, name == "Start" ? 4 : 3);
    if (name == "SelectSources") {
        // Cleared first, so a Start restores only if the SelectSources just before it carried
        // granted restore data; the value is one for the whole back end, not kept per session.
        b.pending_restore.clear();
        const gchar* vendor = nullptr;
        guint32 version = 0;
        GVariant* restored = nullptr;
        // Restored only when the vendor is this back end's, the payload is a string and that
        // string was granted before; any other restore data leaves the choice to be asked.
        if (g_variant_lookup(options, "restore_data", "(&suv)", &vendor, &version, &restored)) {
            if (std::string(vendor) == kRestoreVendor && g_variant_is_of_type(restored, G_VARIANT_TYPE_STRING)) {
                const std::string id = g_variant_get_string(restored, nullptr);
                if (b.granted.count(id)) b.pending_restore = id;
            }
            g_variant_unref(restored);
        }
        // Options left out are logged as 0.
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
    // A restored Start skips the refusal check; a new one takes the next grant id. The first Start
    // logs asked and grants grant-1; a later Start given grant-1 back logs restored and grants
    // grant-1 again.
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
        // The leading 0 turns a missing or empty node file into 0 instead of an exception, and
        // leaves a number unchanged: 42 reads as 042, that is 42.
        const guint32 node = static_cast<guint32>(std::stoul("0" + read_control(b, "node")));
        int width = 0, height = 0;
        // A missing or malformed size file leaves the size at 0x0.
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
        // The restore data handed back is this vendor, version 1, and the grant id as a string,
        // which SelectSources checks against granted.
        g_variant_builder_add(&results, "{sv}", "restore_data",
                              g_variant_new("(suv)", kRestoreVendor, 1u, g_variant_new_string(id.c_str())));
        g_dbus_method_invocation_return_value(invocation, reply(0, &results));
        return;
    }
    g_variant_unref(options);
    // Any other ScreenCast method gets an UnknownMethod error.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
}

// Answers with fixed values: every GlobalShortcuts property reads 1, and any ScreenCast property
// other than the two listed, here version, reads 4.
GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name,
                       GError**, gpointer) {
    const std::string p = name;
    if (std::string(interface) == kShortcutsImpl) return g_variant_new_uint32(1);  // version
    if (p == "AvailableSourceTypes") return g_variant_new_uint32(1 | 2);
    if (p == "AvailableCursorModes") return g_variant_new_uint32(1 | 2);
    return g_variant_new_uint32(4);  // version
}

}  // namespace

int main(int argc, char** argv) {
    // Usage errors end with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CONTROL_DIR\n", argv[0]);
        return 2;
    }
    Backend b;
    b.control = argv[1];
    GError* error = nullptr;
    // The session bus is whichever one DBUS_SESSION_BUS_ADDRESS names; PortalDesktop sets it to
    // the private bus.
    b.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!b.bus) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    b.session_info = g_dbus_node_info_new_for_xml(kSessionIntrospection, nullptr);
    b.request_info = g_dbus_node_info_new_for_xml(kRequestIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {handle_method, get_property, nullptr, {}};
    // All interfaces share one path, one vtable and the Backend; handle_method tells them apart. A
    // failed registration exits 1 before ready is printed.
    for (int i = 0; info->interfaces[i]; ++i) {
        if (!g_dbus_connection_register_object(b.bus, kObjectPath, info->interfaces[i], &vtable, &b, nullptr, &error)) {
            std::fprintf(stderr, "could not register: %s\n", error->message);
            return 1;
        }
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // ready is printed only once the name is owned, so a waiting PortalDesktop starts the front
    // end after the name is on the bus. Losing the name ends the loop.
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
    // The loop ends only when the name is lost, so the process exits with 1.
    return 1;
}
