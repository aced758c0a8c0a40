// Share links: a clip's public media URL registered once with the share
// registry, the answer kept in a share record beside the clip and handed out
// from then on without asking again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "config/config.hpp"

namespace brivet::share {

// The registry's origin as this build was configured ("" when none).
std::string_view share_registry_origin();

struct ShareLink {
    std::string id;
    std::string url;
    std::string delete_token;
};

struct ShareRecord {
    std::string url;  // never empty
    std::string delete_token;
};

// "<data folder>/share", where prepared share copies go.
std::filesystem::path share_folder(const std::filesystem::path& data_folder);

// "<folder>/.dulo/<stem>.share"; none without a parent folder or a stem.
std::optional<std::filesystem::path> share_link_path(const std::filesystem::path& clip);

// Writes "url\ndeleteToken\n", readable by the user only. Fails with "clip
// path has no parent" or "could not record the share link" over the cause.
Result<void> write_share_link(const std::filesystem::path& clip, const ShareLink& link);
std::optional<ShareRecord> read_share_link(const std::filesystem::path& clip);

// The registry's answer {id, url, deleteToken}: all strings, all required,
// other keys skipped, duplicates and trailing text refused.
Result<ShareLink> parse_share_link(std::string_view text);

struct ShareRequest {
    std::string media;
    std::string title;
    std::string game;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double duration = 0;
};

// The compact JSON body {title, game, media, width, height, duration}.
std::string share_request_json(const ShareRequest& request);

// One registration: POST "{base}/api/clips".
Result<ShareLink> register_share_link(std::string_view base, const ShareRequest& request);

// The share_link command: the recorded link, else the clip's marker URL (or
// an upload made now with the cloud settings in force) registered with the
// registry at origin and recorded.
Result<std::string> share_link(const std::filesystem::path& clip, std::string_view origin,
                               const std::function<CloudConfig()>& cloud_in_force);

}  // namespace brivet::share
