// The operations on the bucket: upload a clip, name a clip's object, list,
// delete and download objects, test the settings, and make a playable link.
// Each takes a copy of the cloud settings and blocks until its requests end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "config/config.hpp"

namespace brivet::cloud {

struct CloudObject {
    std::string key;
    std::string name;
    std::string url;
    std::uint64_t size_bytes = 0;
    std::uint64_t modified = 0;
};

// "<10 hex digits>/<slug of the stem>.mp4"; depends only on the stem and size.
std::string clip_object_key(const std::filesystem::path& clip);
// Every character that is not an ASCII letter or digit becomes one "-".
std::string slug_chars(std::string_view text);

// The text of a refused storage request for an operation word ("upload",
// "listing", "delete", "download", "connection").
std::string http_status_message(long status, std::string_view word);

Result<std::string> upload_object(const CloudConfig& cfg, const std::filesystem::path& clip, std::string_view key);
Result<std::vector<CloudObject>> list_objects(const CloudConfig& cfg);
Result<void> delete_object(const CloudConfig& cfg, std::string_view key);
// Saves the object as a new clip directly inside the folder under a cleaned,
// free name and records its upload marker; answers the new path.
Result<std::filesystem::path> download_object(const CloudConfig& cfg, std::string_view key,
                                              const std::filesystem::path& folder);
// "Connected to {bucket} on {host}", or the first problem found.
Result<std::string> test_connection(const CloudConfig& cfg);
Result<std::string> presign_get(const CloudConfig& cfg, std::string_view key, std::uint32_t lifetime_secs);
Result<std::string> play_url(const CloudConfig& cfg, std::string_view key);
std::optional<std::string> key_from_url(const CloudConfig& cfg, std::string_view url);

// The file name a downloaded object gets from its display name: without
// separators or control characters, "clip" when nothing is left.
std::string clean_download_name(std::string_view display_name);

}  // namespace brivet::cloud
