// Serving local files to the pages: the address's path is percent-decoded
// once and must name a regular file inside the asset scope (see
// shell/asset_scope.hpp); byte ranges are honoured. Shared by the WebKit
// scheme and the loopback test bridge.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/unique_fd.hpp"
#include "shell/byte_ranges.hpp"

namespace brivet {

struct AssetAnswer {
    RangedResponse response;  // status 400, 403 or 404 with an empty body on refusal
    UniqueFd file;            // open while the body streams from it
};

AssetAnswer answer_asset_request(std::string_view encoded_path, std::optional<std::string_view> range_header,
                                 const std::vector<std::filesystem::path>& scope_roots);

// The scope folders on this desktop: the XDG Videos folder, ~/Videos, the
// data folder's icon cache and the editor's folder in the private temporary
// folder.
std::vector<std::filesystem::path> asset_scope_roots(const std::filesystem::path& data_dir);

}  // namespace brivet
