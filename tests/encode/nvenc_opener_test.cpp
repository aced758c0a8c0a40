/*
 * Tests open_nvenc against the fake driver library, looking at each failure's outermost message.
 * The fake is built twice, with and without the create entry point. The gate cases set the fake's
 * environment variables for the version word, the version query's status and the create status.
 * Together these choose which check in the opener fails first.
 */
#include "encode/nvenc_opener.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScopedEnv;

// Known statuses map to their names, spelling included. 20, just past the table, and 4000 both
// fall back to GENERIC.
TEST(NvencStatusName, TableAndGeneric) {
    EXPECT_EQ(nvenc_status_name(1), "NO_ENCODE_DEVICE");
    EXPECT_EQ(nvenc_status_name(15), "INVALID_VERSION");
    EXPECT_EQ(nvenc_status_name(17), "NEED_MORE_INPUT");
    EXPECT_EQ(nvenc_status_name(19), "EVENT_NOT_REGISTERD");
    EXPECT_EQ(nvenc_status_name(20), "GENERIC");
    EXPECT_EQ(nvenc_status_name(4000), "GENERIC");
}

TEST(NvencOpener, MissingLibrary) {
    auto r = open_nvenc("/nonexistent/libnvidia-encode.so.1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outermost(), "libnvidia-encode.so.1 not found — is the NVIDIA driver installed?");
    // The opener adds its hint above the loader's own failure, so the chain has at least two
    // links.
    EXPECT_GE(r.error().chain().size(), 2u);  // the loader's reason follows
}

// This build exports only the version query. The version passes, and then looking up the create
// entry point fails.
TEST(NvencOpener, MissingCreateInstance) {
    ScopedEnv v("FAKE_NVENC_VERSION", "0xC2");
    auto r = open_nvenc(FAKE_NVENC_NO_CREATE_PATH);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outermost(), "NvEncodeAPICreateInstance missing");
}

// The fields are environment values, and the fake reads them with strtoul in base 0, so "0xC2" is
// taken as hex.
struct GateCase {
    const char* version;
    const char* version_status;
    const char* create_status;
    const char* expected;  // outermost message
};

class NvencGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(NvencGate, Messages) {
    const auto c = GetParam();
    ScopedEnv v("FAKE_NVENC_VERSION", c.version);
    ScopedEnv vs("FAKE_NVENC_VERSION_STATUS", c.version_status);
    ScopedEnv cs("FAKE_NVENC_CREATE_STATUS", c.create_status);
    auto r = open_nvenc(FAKE_NVENC_PATH);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outermost(), c.expected);
}

// The expected messages show how the word is read: high nibble is the major version and low nibble
// the minor, so 0xC1 is 12.1 and 0xB0 is 11.0. A nonzero version status is reported before any
// comparison. Create status 10 is OUT_OF_MEMORY, while 25 is outside the table and becomes
// GENERIC.
INSTANTIATE_TEST_SUITE_P(
    Cases, NvencGate,
    ::testing::Values(
        GateCase{"0xC1", "0", "0", "driver supports NVENC API 12.1 but this build needs 12.2"},
        GateCase{"0xB0", "0", "0", "driver supports NVENC API 11.0 but this build needs 12.2"},
        GateCase{"0xC2", "2", "0", "NvEncodeAPIGetMaxSupportedVersion failed: UNSUPPORTED_DEVICE"},
        GateCase{"0xC2", "0", "10", "NvEncodeAPICreateInstance failed: OUT_OF_MEMORY"},
        GateCase{"0xC2", "0", "25", "NvEncodeAPICreateInstance failed: GENERIC"},
        // 12.2 and later pass the gate and the instance is created (the fake
        // checks the 12.2 list version); no Direct3D device here.
        GateCase{"0xC2", "0", "0", "NVENC encode sessions need a Direct3D 11 device, which this platform lacks"},
        GateCase{"0xD0", "0", "0", "NVENC encode sessions need a Direct3D 11 device, which this platform lacks"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace brivet
