#include "base/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/log.hpp"

namespace brivet {
namespace {

Result<int> failing_read() {
    return with_context(Result<int>(fail(Error::os(ENOENT))), "could not read /x/brivet.toml");
}

TEST(Error, ChainFormatsOutermostFirst) {
    auto r = failing_read();
    ASSERT_FALSE(r);
    auto e = std::move(r.error()).context("loading settings");
    EXPECT_EQ(fmt::format("{}", e), "loading settings");
    EXPECT_EQ(fmt::format("{:#}", e), "loading settings: could not read /x/brivet.toml: No such file or directory");
    EXPECT_EQ(e.os_code(), ENOENT);
    EXPECT_EQ(e.innermost(), "No such file or directory");
}

TEST(Error, WithContextPassesSuccessThrough) {
    auto r = with_context(Result<int>(7), "never shown");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 7);
}

TEST(Log, ColourFollowsNoColor) {
    EXPECT_TRUE(log::colour_from_env(nullptr));
    EXPECT_TRUE(log::colour_from_env(""));
    EXPECT_FALSE(log::colour_from_env("1"));
    auto plain = log::format_line(log::Level::warn, "brivet::config", "hello", false);
    EXPECT_NE(plain.find(" WARN brivet::config: hello\n"), std::string::npos) << plain;
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
    EXPECT_NE(log::format_line(log::Level::warn, "t", "m", true).find('\x1b'), std::string::npos);
    EXPECT_FALSE(log::enabled(log::Level::debug));
    EXPECT_TRUE(log::enabled(log::Level::info));
}

}  // namespace
}  // namespace brivet
