// Serving local files to the pages: the page source decides which file an
// address stands for (the asset scope); the file is opened without following
// a link, checked to be the one decided on, and served with byte ranges.
// Shared by the WebKit scheme and the loopback test bridge.
#pragma once

#include <optional>
#include <string_view>

#include "base/byte_ranges.hpp"
#include "base/unique_fd.hpp"
#include "platform/page_source.hpp"

namespace brivet {

struct AssetAnswer {
    RangedResponse response;  // status 400, 403 or 404 with an empty body on refusal
    UniqueFd file;            // open while the body streams from it
};

AssetAnswer answer_asset_request(std::string_view encoded_path, std::optional<std::string_view> range_header,
                                 const platform::PageSource& pages);

}  // namespace brivet
