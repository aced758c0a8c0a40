#include "shell/embedded_files.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"

namespace brivet {
namespace {

// The served pages are assembled in <build>/ui (a page joined from a ui/NAME.d
// folder, or a plain file copied); each is embedded as it stands there.
TEST(EmbeddedFiles, EveryPageDecompressesToItsSourceEachTime) {
    int pages = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(BRIVET_BINARY_DIR) / "ui")) {
        std::string key = "/" + entry.path().filename().string();
        auto source = read_file(entry.path());
        ASSERT_TRUE(source);
        auto first = read_embedded(key);
        ASSERT_TRUE(first.has_value()) << key;
        EXPECT_EQ(*first, *source) << key;
        EXPECT_EQ(read_embedded(key), first) << key;
        ++pages;
    }
    EXPECT_GE(pages, 9);
    EXPECT_TRUE(read_embedded("/index.html").has_value());
    EXPECT_TRUE(read_embedded("/overlay.html").has_value());
    EXPECT_TRUE(read_embedded("/app-icon.png").has_value());
    EXPECT_TRUE(read_embedded("icon:32x32.png").has_value());
    EXPECT_FALSE(read_embedded("/missing.html").has_value());
    EXPECT_FALSE(read_embedded("index.html").has_value());
}

TEST(EmbeddedFiles, MediaTypesByExtension) {
    EXPECT_EQ(page_media_type("/index.html"), "text/html");
    EXPECT_EQ(page_media_type("/app.js"), "text/javascript");
    EXPECT_EQ(page_media_type("/styles.css"), "text/css");
    EXPECT_EQ(page_media_type("/app-icon.png"), "image/png");
}

}  // namespace
}  // namespace brivet
