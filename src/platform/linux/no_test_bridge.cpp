// Release builds carry no loopback bridge.
#include "platform/linux/test_bridge.hpp"

namespace brivet {

std::unique_ptr<TestBridge> start_test_bridge(TestBridgeHooks) { return nullptr; }

}  // namespace brivet
