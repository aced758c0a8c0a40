// The loopback test bridge, built only into test builds: the pages and the
// same bridge over HTTP on 127.0.0.1, so a browser or a plain HTTP client can
// drive the real core. BRIVET_TEST_BRIDGE="<port>:<token>" turns it on (port 0
// picks a free one, logged at start). Every request must carry the token as
// its first path segment (/t/<token>/...), a Host of 127.0.0.1 or localhost
// with the port, and, when it has one, an Origin of the same.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop_shell.hpp"
#include "platform/page_source.hpp"

namespace brivet {

class TestBridge {
public:
    virtual ~TestBridge() = default;
    // Delivers an event to the event streams of one window (or of all).
    virtual void emit(const std::optional<std::string>& label, const std::string& event,
                      const std::string& payload_json) = 0;
};

struct TestBridgeHooks {
    // Runs a page call on the event loop; the reply may come from any thread.
    std::function<void(platform::PageCall, platform::PageReply)> call;
    platform::PageSource pages;
};

// Null when the bridge is not built in or not asked for.
std::unique_ptr<TestBridge> start_test_bridge(TestBridgeHooks hooks);

}  // namespace brivet
