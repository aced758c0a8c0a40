/*
 * Fills share-target URL templates with a clip's public link and opens them, and reports which
 * share routes a clip can use. share_options gathers the clip's size, its upload and cloud state,
 * whether Discord is ready, and the configured targets, and share_options_to_json lays these out
 * as JSON. share_to_target reuses the upload marker's URL or uploads the clip first, fills the
 * template, and opens the result only when it is an http or https address.
 */
#include "share/share_targets.hpp"

#include <sys/stat.h>

#include "base/http.hpp"
#include "base/unicode_text.hpp"
#include "cloud/endpoint.hpp"
#include "cloud/storage.hpp"
#include "cloud/upload_marker.hpp"
#include "library/clip_layout.hpp"
#include "library/upload_marker_reader.hpp"
#include "share/discord.hpp"

namespace brivet::share {

namespace {

// Replaces each occurrence from left to right. Replacement text is never scanned again, so a value
// that contains the placeholder stays literal. When the placeholder does not occur, the text comes
// back unchanged.
std::string replace_all(std::string_view text, std::string_view placeholder, std::string_view with) {
    std::string out;
    for (;;) {
        auto at = text.find(placeholder);
        out.append(text.substr(0, at));
        if (at == std::string_view::npos) return out;
        out.append(with);
        text.remove_prefix(at + placeholder.size());
    }
}

}  // namespace

std::string url_encode(std::string_view text) { return http::percent_encode(text, false); }

std::string fill_share_template(std::string_view templ, std::string_view url, std::string_view name) {
    // {url} is filled first and {name} second, both percent-encoded so they sit inside a query
    // string.
    const std::string with_url = replace_all(templ, "{url}", url_encode(url));
    return replace_all(with_url, "{name}", url_encode(name));
}

OrderedJson share_options_to_json(const ShareOptions& o) {
    OrderedJson j = OrderedJson::object();
    j["uploaded"] = o.uploaded;
    j["cloud_enabled"] = o.cloud_enabled;
    j["discord_ready"] = o.discord_ready;
    j["discord_direct"] = o.discord_direct;
    j["size_bytes"] = o.size_bytes;
    OrderedJson targets = OrderedJson::array();
    for (const auto& t : o.targets) {
        OrderedJson item = OrderedJson::object();
        item["name"] = t.name;
        item["url"] = t.url;
        targets.push_back(std::move(item));
    }
    j["targets"] = std::move(targets);
    return j;
}

ShareOptions share_options(const std::filesystem::path& clip, const Config& loaded, const CloudConfig& cloud_in_force) {
    ShareOptions o;
    struct stat st {};
    // A failed stat leaves size_bytes at 0, which makes discord_direct false.
    if (::stat(clip.c_str(), &st) == 0) o.size_bytes = static_cast<std::uint64_t>(st.st_size);
    o.uploaded = read_upload_marker(clip).has_value();
    o.cloud_enabled = cloud::cloud_is_configured(cloud_in_force);
    o.discord_ready = !trim_unicode_space(loaded.discord_webhook).empty();
    // The same inclusive range that share_discord uses to choose a file upload.
    o.discord_direct = o.size_bytes >= 1 && o.size_bytes <= discord_direct_limit;
    o.targets = loaded.share_targets;
    return o;
}

Result<void> share_to_target(const std::filesystem::path& clip, std::string_view templ,
                             const std::function<CloudConfig()>& cloud_in_force, const UrlOpener& open) {
    std::string url;
    if (auto marker = read_upload_marker(clip)) {
        url = *marker;
    } else {
        const CloudConfig cfg = cloud_in_force();
        if (!cloud::cloud_is_configured(cfg)) {
            return fail("Set up S3 upload in Settings first \u2014 a share link needs somewhere to point.");
        }
        auto uploaded = cloud::upload_object(cfg, clip, cloud::clip_object_key(clip));
        if (!uploaded) return fail(uploaded.error());
        if (auto w = cloud::write_upload_marker(clip, *uploaded); !w) return fail(w.error());
        url = *uploaded;
    }
    // A clip with no stem fills {name} with nothing.
    const std::string filled = fill_share_template(templ, url, clip_stem_text(clip).value_or(""));
    // Templates come from pages and settings: only web addresses are opened,
    // never a local program, file or other handler.
    if (!filled.starts_with("https://") && !filled.starts_with("http://")) {
        return fail("refusing to open a non-web URL");
    }
    return open(filled);
}

}  // namespace brivet::share
