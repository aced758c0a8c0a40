#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "platform/linux/bridge_script.hpp"

namespace brivet {
namespace {

// The policy as directive -> set of sources.
std::map<std::string, std::set<std::string>> directives(const std::string& policy) {
    std::map<std::string, std::set<std::string>> out;
    std::istringstream parts(policy);
    for (std::string part; std::getline(parts, part, ';');) {
        std::istringstream words(part);
        std::string name;
        words >> name;
        auto& sources = out[name];
        for (std::string w; words >> w;) sources.insert(w);
    }
    return out;
}

// Public addresses of the bucket may be plain http or https, so the player
// takes media from both; nothing else from the network is allowed in, and
// scripts come only from the pages themselves.
TEST(PagePolicy, MediaPlaysFromWebAddressesScriptsOnlyFromThePages) {
    auto d = directives(page_content_security_policy("brivet:", "brivet-asset:"));
    EXPECT_EQ(d["media-src"], (std::set<std::string>{"brivet:", "blob:", "https:", "http:", "brivet-asset:"}));
    EXPECT_EQ(d["script-src"], std::set<std::string>{"brivet:"});
    EXPECT_EQ(d["default-src"], std::set<std::string>{"brivet:"});
    EXPECT_EQ(d["object-src"], std::set<std::string>{"'none'"});
    for (const char* name : {"script-src", "img-src", "connect-src", "style-src", "font-src"}) {
        EXPECT_FALSE(d[name].contains("http:")) << name;
        EXPECT_FALSE(d[name].contains("https:")) << name;
    }
}

}  // namespace
}  // namespace brivet
