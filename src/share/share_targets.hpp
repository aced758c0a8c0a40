// Share targets: URL templates that take a clip's object URL and name, and
// the share options a page may offer for a clip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "config/config.hpp"

namespace brivet::share {

// Every UTF-8 byte except A-Z a-z 0-9 - . _ ~ becomes %XX.
std::string url_encode(std::string_view text);

// Replaces every "{url}", then every "{name}", by the encoded values.
std::string fill_share_template(std::string_view templ, std::string_view url, std::string_view name);

struct ShareOptions {
    bool uploaded = false;
    bool cloud_enabled = false;
    bool discord_ready = false;
    bool discord_direct = false;
    std::uint64_t size_bytes = 0;
    std::vector<ShareTarget> targets;
};

OrderedJson share_options_to_json(const ShareOptions& options);

// The share_options command with its inputs given: the settings as loaded
// from the file and the cloud settings in force.
ShareOptions share_options(const std::filesystem::path& clip, const Config& loaded, const CloudConfig& cloud_in_force);

// Opens a web address with the user's browser.
using UrlOpener = std::function<Result<void>(const std::string&)>;

// The share_to_target command: fills the template with the clip's object URL
// (uploading the clip first when it has no marker) and opens the result,
// which must be an http or https address.
Result<void> share_to_target(const std::filesystem::path& clip, std::string_view templ,
                             const std::function<CloudConfig()>& cloud_in_force, const UrlOpener& open);

}  // namespace brivet::share
