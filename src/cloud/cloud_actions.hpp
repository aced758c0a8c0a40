// The bodies of the cloud commands that do more than one storage operation:
// upload a clip once (the marker answers after that), download an object as
// a new clip, and find a playable URL for a local clip.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"
#include "cloud/storage.hpp"
#include "config/config.hpp"

namespace brivet::cloud {

// The marker's URL when the clip has one (the settings are not read then);
// else uploads with the settings in force and records the marker.
Result<std::string> upload_clip(const std::filesystem::path& clip, const std::function<CloudConfig()>& cloud_in_force);

// Downloads into the clip folder and writes the new clip's metadata and
// thumbnail (a failure of that last step is ignored).
Result<std::filesystem::path> download_clip(const CloudConfig& cfg, std::string_view key,
                                            const std::filesystem::path& clip_dir);

// The play URL of the object the clip's marker names, or the marker's URL
// itself when it names no object of these settings.
Result<std::string> play_url_for_clip(const CloudConfig& cfg, const std::filesystem::path& clip);

// {"key","name","size_bytes","modified","url"} in this order.
OrderedJson cloud_object_to_json(const CloudObject& object);

}  // namespace brivet::cloud
