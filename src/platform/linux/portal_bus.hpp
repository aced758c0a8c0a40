// A connection of our own to the desktop portal (org.freedesktop.portal.Desktop
// on the session bus) and the portal's way of answering: a method returns a
// Request object at once, and the outcome comes later as that Request's
// Response signal.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "platform/linux/c_handles.hpp"

namespace brivet::platform::portal {

inline constexpr const char* kBusName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kSession = "org.freedesktop.portal.Session";

// How one portal's failures read.
struct PortalTexts {
    const char* missing;  // nobody answers for the portal or its interface
    const char* refused;  // the user or the desktop said no
    const char* name;     // the portal as a sentence names it: "the screen-sharing portal"
};

// A failed D-Bus call's message under `what`.
Error dbus_error(const GError* e, const std::string& what);

class PortalBus {
public:
    // A connection of its own, so closing it ends the portal sessions made
    // on it. Signals subscribed through it arrive on the thread-default main
    // context of the thread that subscribes; requests wait on that context.
    static Result<PortalBus> open(const PortalTexts& texts);

    PortalBus(PortalBus&& other) noexcept;
    PortalBus& operator=(PortalBus&&) = delete;
    ~PortalBus();

    GDBusConnection* connection() const { return bus_; }

    // A number property of one of the portal's interfaces; none when the
    // portal or that interface is not on the bus.
    Result<std::optional<guint32>> property(const char* interface, const char* name);

    // Calls `method` of `interface`, whose outcome comes as a Response, and
    // waits for it on the thread-default context. The options get a fresh
    // handle_token and whatever `add_options` adds; `make_args` wraps the
    // finished options in the method's argument tuple. The Response's
    // results, or why there are none.
    Result<GVariantRef> request(const char* interface, const char* method,
                                const std::function<void(GVariantBuilder&)>& add_options,
                                const std::function<GVariant*(GVariant* options)>& make_args);

    // CreateSession of `interface` (with a fresh session_handle_token and
    // whatever `add_options` adds); the new session's object path.
    Result<std::string> create_session(const char* interface,
                                       const std::function<void(GVariantBuilder&)>& add_options = {});

    // Closes a session made on this connection.
    void close_session(const std::string& session);

private:
    PortalBus(GDBusConnection* bus, const PortalTexts& texts);
    std::string next_token();

    GDBusConnection* bus_;
    PortalTexts texts_;
    std::string sender_;  // our unique name as the portal spells it in Request paths
    unsigned tokens_ = 0;
};

}  // namespace brivet::platform::portal
