// A connection of our own to the desktop portal (org.freedesktop.portal.Desktop
// on the session bus) and the portal's way of answering: a method returns a
// Request object at once, and the outcome comes later as that Request's
// Response signal. No wait on the portal is without a bound.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "platform/linux/c_handles.hpp"
#include "platform/linux/portal_request.hpp"

namespace brivet::platform::portal {

inline constexpr const char* kBusName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kSession = "org.freedesktop.portal.Session";

// A failed D-Bus call's message under `what`.
Error dbus_error(const GError* e, const std::string& what);

class PortalBus {
public:
    using AddOptions = std::function<void(GVariantBuilder&)>;
    using MakeArgs = std::function<GVariant*(GVariant* options)>;

    // A connection of its own, so closing it ends the portal sessions made
    // on it. Signals subscribed through it arrive on the thread-default main
    // context of the thread that subscribes; requests wait on that context.
    static Result<PortalBus> open(const PortalTexts& texts, PortalWaits waits = {});

    PortalBus(PortalBus&& other) noexcept;
    PortalBus& operator=(PortalBus&&) = delete;
    ~PortalBus();

    GDBusConnection* connection() const { return bus_; }
    const PortalWaits& waits() const { return waits_; }

    // A number property of one of the portal's interfaces; none when the
    // portal or that interface is not on the bus.
    Result<std::optional<guint32>> property(const char* interface, const char* name);

    // The failure of a plain method call (not a request): that it got no
    // answer in time (`what` names the call), or `failed` over the error.
    Error call_error(const GError* e, const std::string& what, const std::string& failed) const;

    // Calls `method` of `interface`, whose outcome comes as a Response that
    // `done` gets on the thread-default context (see PendingRequest). The
    // options get a fresh handle_token and whatever `add_options` adds;
    // `make_args` wraps the finished options in the method's argument tuple.
    std::unique_ptr<PendingRequest> start_request(const char* interface, const char* method, Answerer who,
                                                  const AddOptions& add_options, const MakeArgs& make_args,
                                                  PendingRequest::Done done);

    // The same, waiting on the thread-default context for the outcome.
    Result<GVariantRef> request(const char* interface, const char* method, Answerer who, const AddOptions& add_options,
                                const MakeArgs& make_args);

    // CreateSession of `interface` (with a fresh session_handle_token and
    // whatever `add_options` adds); `done` gets the new session's object path.
    std::unique_ptr<PendingRequest> start_session(const char* interface, std::function<void(Result<std::string>)> done,
                                                  const AddOptions& add_options = {});
    // The same, waiting for it.
    Result<std::string> create_session(const char* interface, const AddOptions& add_options = {});

    // Closes a session made on this connection; no answer is awaited.
    void close_session(const std::string& session);

private:
    PortalBus(GDBusConnection* bus, const PortalTexts& texts, PortalWaits waits);
    std::string next_token();

    GDBusConnection* bus_;
    PortalTexts texts_;
    PortalWaits waits_;
    std::string sender_;  // our unique name as the portal spells it in Request paths
    unsigned tokens_ = 0;
};

}  // namespace brivet::platform::portal
