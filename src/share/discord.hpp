// Posting a clip to a Discord channel through its webhook: small clips as a
// file attachment, others as a link to their bucket copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "config/config.hpp"

namespace brivet::share {

// Clips of 1 to this many bytes go as a file.
inline constexpr std::uint64_t discord_direct_limit = 10'485'760;

// The trimmed webhook must begin with one of the four webhook prefixes.
Result<void> check_discord_webhook(std::string_view webhook);
std::string discord_status_message(long status);

struct MultipartBody {
    std::string boundary;
    std::string bytes;
};
// The file name in the body: the path's last component without double
// quotes, line breaks or other control characters; "clip.mp4" when none.
std::string discord_file_name(const std::filesystem::path& clip);
MultipartBody discord_multipart_body(std::string_view file_name, std::string_view message, std::string_view file);

Result<void> post_clip_to_discord(std::string_view webhook, const std::filesystem::path& clip,
                                  std::string_view message);
Result<void> post_text_to_discord(std::string_view webhook, std::string_view text);

// The share_discord command with its inputs given: the webhook as the
// settings file holds it and the cloud settings in force.
Result<std::string> share_discord(const std::filesystem::path& clip, std::string_view message,
                                  std::string_view webhook_setting, const std::function<CloudConfig()>& cloud_in_force);

}  // namespace brivet::share
