// What the program's end-to-end tests need of the machine; a test skips
// with the reason when it is missing.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace brivet::testing {

inline bool have_desktop() { return std::getenv("DISPLAY") != nullptr; }
#define REQUIRE_DESKTOP() \
    if (!::brivet::testing::have_desktop()) GTEST_SKIP() << "needs a display: run under scripts/with-desktop"
// The tests reach the pages only through the loopback test bridge, which
// release builds leave out.
#define REQUIRE_DESKTOP_AND_BRIDGE()                                                                         \
    REQUIRE_DESKTOP();                                                                                       \
    if (!BRIVET_TEST_BRIDGE_BUILT)                                                                           \
    GTEST_SKIP() << "the program was built without the test bridge: configure with -DBRIVET_TEST_BRIDGE=ON " \
                    "(scripts/test does)"

}  // namespace brivet::testing
