/*
 * Turns a clip into a share-registry link and keeps the answer. share_link first returns the URL
 * from the clip's .share record when that record can be read. Otherwise it takes the clip's public
 * media URL from its upload marker, or uploads the clip now. It then sends the title, game,
 * picture size and duration to the registry through register_share_link, and stores the answer
 * beside the clip with write_share_link. The record holds the URL and the delete token on two
 * lines, which read_share_link parses back.
 */
#include "share/share_link.hpp"

#include <cmath>
#include <system_error>

#include "base/files.hpp"
#include "base/http.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/unicode_text.hpp"
#include "cloud/storage.hpp"
#include "cloud/upload_marker.hpp"
#include "library/clip_layout.hpp"
#include "library/probe.hpp"
#include "library/upload_marker_reader.hpp"
#include "library/user_meta.hpp"

#ifndef BRIVET_SHARE_ORIGIN
// Set when the program is built; left empty, share_link refuses to make links.
#define BRIVET_SHARE_ORIGIN ""
#endif

namespace brivet::share {

namespace fs = std::filesystem;

namespace {
// Cap on the registry's answer: 1 MiB. A longer answer is reported as unreadable.
constexpr std::size_t registry_answer_max_bytes = 1024 * 1024;
}

std::string_view share_registry_origin() { return BRIVET_SHARE_ORIGIN; }

fs::path share_folder(const fs::path& data_folder) { return data_folder / "share"; }

std::optional<fs::path> share_link_path(const fs::path& clip) { return clip_side_file(clip, ".share"); }

Result<void> write_share_link(const fs::path& clip, const ShareLink& link) {
    auto path = share_link_path(clip);
    if (!path) return fail("clip path has no parent");
    std::error_code ignored;
    // Errors here are ignored: the write that follows reports any real failure.
    fs::create_directories(path->parent_path(), ignored);
    // The delete token is the user's own: the record is private to them.
    if (auto w = write_file_atomic(*path, link.url + "\n" + link.delete_token + "\n", 0600); !w) {
        // Only the innermost cause is kept, under this fixed context.
        return fail(Error(w.error().innermost()).context("could not record the share link"));
    }
    return {};
}

std::optional<ShareRecord> read_share_link(const fs::path& clip) {
    auto path = share_link_path(clip);
    if (!path) return std::nullopt;
    auto text = read_file(*path);
    // A record that is missing or not valid UTF-8 counts as none, so share_link registers the clip
    // again.
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    std::string_view rest = *text;
    // Takes the next line, drops a trailing CR so CRLF records read the same, and trims spaces.
    // Once the text runs out it yields empty strings.
    auto line = [&rest]() {
        auto lf = rest.find('\n');
        std::string_view l = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
        if (l.ends_with('\r')) l.remove_suffix(1);
        return std::string(trim_unicode_space(l));
    };
    ShareRecord record;
    record.url = line();
    record.delete_token = line();
    // An empty delete token is accepted, but a record without a URL is none.
    if (record.url.empty()) return std::nullopt;
    return record;
}

Result<ShareLink> parse_share_link(std::string_view text) {
    auto json = parse_json_strict(text);
    if (!json) return fail(json.error());
    if (!json->is_object()) return failf("invalid type: {}, expected struct ShareLink", describe_json_value(*json));
    ShareLink link;
    const std::pair<const char*, std::string*> fields[] = {
        {"id", &link.id}, {"url", &link.url}, {"deleteToken", &link.delete_token}};
    // Fields are checked in this order: the first one missing or not a string ends parsing with
    // that error.
    for (const auto& [name, target] : fields) {
        auto it = json->find(name);
        if (it == json->end()) return failf("missing field `{}`", name);
        if (!it->is_string()) return failf("invalid type: {}, expected a string", describe_json_value(*it));
        *target = it->get<std::string>();
    }
    return link;
}

std::string share_request_json(const ShareRequest& r) {
    OrderedJson body = OrderedJson::object();
    body["title"] = r.title;
    body["game"] = r.game;
    body["media"] = r.media;
    body["width"] = r.width;
    body["height"] = r.height;
    // NaN and infinite durations go out as null, since JSON has no numbers for them.
    body["duration"] = std::isfinite(r.duration) ? OrderedJson(r.duration) : OrderedJson(nullptr);
    return to_json_text(body);
}

Result<ShareLink> register_share_link(std::string_view base, const ShareRequest& request) {
    // Checked before any network traffic.
    if (request.media.empty()) return fail("this clip has no public URL yet \u2014 upload it first");
    while (base.ends_with('/')) base.remove_suffix(1);
    const std::string url = std::string(base) + "/api/clips";

    http::Request req;
    req.method = "POST";
    req.url = url;
    req.headers = {{"content-type", "application/json"}};
    req.body = share_request_json(request);
    req.max_bytes = registry_answer_max_bytes;
    auto resp = http::send(req);
    if (!resp) {
        // An answer over registry_answer_max_bytes is reported as unreadable, not as unreachable.
        if (http::is_size_limit_error(resp.error())) {
            return fail(resp.error().context("share registry returned an unreadable response"));
        }
        return fail(resp.error().context(fmt::format("could not reach {}", url)));
    }
    if (!resp->ok()) {
        return fail(
            Error(fmt::format("http status: {}", resp->status)).context(fmt::format("could not reach {}", url)));
    }
    if (!is_valid_utf8(resp->body)) {
        return fail(
            Error("stream did not contain valid UTF-8").context("share registry returned an unreadable response"));
    }
    auto link = parse_share_link(resp->body);
    // The error quotes the registry's raw body.
    if (!link) return fail(link.error().context(fmt::format("share registry returned {}", resp->body)));
    // An empty link is no link: the page then falls back to the bucket URL.
    if (trim_unicode_space(link->url).empty()) {
        return fail(Error("the answer's url is empty").context(fmt::format("share registry returned {}", resp->body)));
    }
    return link;
}

Result<std::string> share_link(const fs::path& clip, std::string_view origin,
                               const std::function<CloudConfig()>& cloud_in_force) {
    // A recorded link is returned even when no origin is configured.
    if (auto record = read_share_link(clip)) return record->url;
    if (origin.empty()) return fail("share links are not available in this build");

    std::string media;
    if (auto marker = read_upload_marker(clip)) {
        media = *marker;
    } else {
        const std::string key = cloud::clip_object_key(clip);
        const CloudConfig cfg = cloud_in_force();
        auto url = cloud::upload_object(cfg, clip, key);
        if (!url) return fail(url.error());
        if (auto w = cloud::write_upload_marker(clip, *url); !w) return fail(w.error());
        media = *url;
    }

    ShareRequest request;
    request.media = media;
    // The clip's stem is the title, or "Clip" when it has none.
    request.title = clip_stem_text(clip).value_or("Clip");
    request.game = read_user_meta(clip).game;
    if (auto meta = probe_clip(clip)) {
        request.width = meta->width;
        request.height = meta->height;
        request.duration = meta->duration_secs;
    } else {
        // When probing fails, the request carries 1920×1080 and a zero duration.
        request.width = 1920;
        request.height = 1080;
        request.duration = 0.0;
    }
    auto link = register_share_link(origin, request);
    if (!link) return fail(link.error());
    // A failed record write is only logged and the link is still returned. The next call then
    // registers the clip again.
    if (auto w = write_share_link(clip, *link); !w) {
        log::warn("brivet", "could not record the share link: {:#}", w.error());
    }
    return link->url;
}

}  // namespace brivet::share
