#include "base/named_thread.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brivet {
namespace {

TEST(NamedThread, NamesAreCutToTheLimitNeverInsideACharacter) {
    struct Case {
        std::string name;
        std::string kept;
    };
    const Case cases[] = {
        {"pacer", "pacer"},
        {"instance-listen", "instance-listen"},  // exactly the limit
        {"synthetic-screen", "synthetic-scree"},
        {"audio-abcdefgh\xC3\xA9", "audio-abcdefgh"},  // the é would be cut in two
        {"audio-\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94", "audio-\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(thread_name_within_limit(c.name), c.kept) << c.name;
}

// The name is the system's before the body runs, also where the system would
// refuse it whole for its length (the thread would then read as the one that
// started it).
TEST(NamedThread, TheBodyRunsUnderItsName) {
    for (const std::string name : {"save-worker", "synthetic-screen", "media-conn-\xE2\x80\xA6"}) {
        std::string seen;
        start_named_thread(name, [&seen] { seen = this_thread_name(); }).join();
        EXPECT_EQ(seen, thread_name_within_limit(name)) << name;
        EXPECT_FALSE(seen.empty()) << name;
    }
}

}  // namespace
}  // namespace brivet
