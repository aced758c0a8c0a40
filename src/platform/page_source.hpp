// What the desktop shell serves to its web views, given to it by the layers
// above: the program's own pages, and the local files the pages may load
// through the asset protocol.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace brivet::platform {

struct AssetFile {
    std::filesystem::path path;  // canonical, a regular file when checked
    std::string media_type;
};

struct PageSource {
    // The bytes of a page by its key ("/index.html"); none for an unknown key.
    std::function<std::optional<std::string>(std::string_view key)> read_page;
    // The media type of a page by its key.
    std::function<std::string(std::string_view key)> page_media_type;
    // The local file a percent-encoded asset path stands for, or why it is
    // refused (outside the asset scope, malformed, missing).
    std::function<Result<AssetFile>(std::string_view encoded_path)> asset_file;
};

}  // namespace brivet::platform
