/*
 * Posts a clip to a Discord channel through a webhook URL. share_discord stats the clip, and a
 * clip of 1 byte up to discord_direct_limit goes as a multipart file upload. Any other clip gets a
 * public URL, either from its upload marker or from an upload made now that also records a marker,
 * and that link is posted as a text message. Each post checks the webhook's prefix first and goes
 * through send_post, which turns a failed HTTP status into a message for the user. read_bounded
 * stops reading once the file is known to be over the limit.
 */
#include "share/discord.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "base/http.hpp"
#include "base/json.hpp"
#include "base/unicode_text.hpp"
#include "base/unique_fd.hpp"
#include "cloud/endpoint.hpp"
#include "cloud/storage.hpp"
#include "cloud/upload_marker.hpp"
#include "library/upload_marker_reader.hpp"

namespace brivet::share {

namespace fs = std::filesystem;

namespace {

// Only webhook paths on these origins are accepted, compared as prefixes: whatever follows the
// prefix is not checked.
constexpr std::array<std::string_view, 4> webhook_prefixes = {
    "https://discord.com/api/webhooks/",
    "https://discordapp.com/api/webhooks/",
    "https://ptb.discord.com/api/webhooks/",
    "https://canary.discord.com/api/webhooks/",
};

// The JSON object {"content": text}, used both for a text message and for the payload_json part of
// an upload.
std::string content_json(std::string_view text) {
    OrderedJson body = OrderedJson::object();
    body["content"] = std::string(text);
    return to_json_text(body);
}

Result<void> send_post(std::string_view webhook, std::string content_type, std::string body) {
    http::Request req;
    req.method = "POST";
    req.url = std::string(webhook);
    req.headers = {{"content-type", std::move(content_type)}};
    req.body = std::move(body);
    auto resp = http::send(req);
    // The client's description names the host only, never the webhook's token.
    if (!resp) return failf("could not reach Discord: {:#}", resp.error());
    // Any status that ok() refuses becomes one of discord_status_message's texts.
    if (!resp->ok()) return fail(discord_status_message(resp->status));
    return {};
}

// Reads at most limit + 1 bytes, enough to tell that a file is over the limit.
Result<std::string> read_bounded(const fs::path& path, std::uint64_t limit) {
    auto context = fmt::format("could not read {}", path.string());
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail_os(context);
    std::string bytes;
    std::string buf(1 << 16, '\0');
    // Reads in 64 KiB chunks and stops as soon as the total passes limit. The result may then
    // exceed limit by up to one chunk, but any size over limit is enough for the caller to refuse
    // the file.
    while (bytes.size() <= limit) {
        ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        if (n < 0) {
            // An interrupted read is retried, not reported.
            if (errno == EINTR) continue;
            return fail_os(context);
        }
        if (n == 0) break;
        bytes.append(buf.data(), static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace

Result<void> check_discord_webhook(std::string_view webhook) {
    // Trimming lets a pasted URL with surrounding spaces pass the prefix check.
    webhook = trim_unicode_space(webhook);
    if (webhook.empty()) return fail("No Discord webhook set. Add one in Settings to share straight to a channel.");
    for (auto prefix : webhook_prefixes) {
        if (webhook.starts_with(prefix)) return {};
    }
    return fail(
        "That does not look like a Discord webhook URL. Copy it from Channel Settings, Integrations, Webhooks.");
}

std::string discord_status_message(long status) {
    switch (status) {
        case 401:
        case 403:
            return "Discord rejected the webhook (403). It may have been deleted or regenerated.";
        case 404:
            return "That webhook no longer exists (404). Create a new one in the channel's settings.";
        case 413:
            return "Discord refused the file as too large. Share it as a link instead.";
        case 429:
            return "Discord is rate limiting. Wait a moment and try again.";
        default:
            return fmt::format("Discord returned HTTP {}", status);
    }
}

std::string discord_file_name(const fs::path& clip) {
    std::string p = clip.native();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const fs::path name = fs::path(p).filename();
    if (name.empty() || name == "." || name == "..") return "clip.mp4";
    std::string out;
    // Quotes and control characters would break out of the part's header.
    for (char c : utf8_lossy_by_sequence(name.native())) {
        const auto u = static_cast<unsigned char>(c);
        // Such characters are dropped, not replaced. A name made only of them therefore yields an
        // empty string, not clip.mp4.
        if (c == '"' || u < 0x20 || u == 0x7F) continue;
        out.push_back(c);
    }
    return out;
}

MultipartBody discord_multipart_body(std::string_view file_name, std::string_view message, std::string_view file) {
    MultipartBody body;
    // The boundary depends only on the file size: the size times a fixed constant, wrapping in 64
    // bits, in hex after the prefix. For example, an empty file gives "dulo0".
    const std::uint64_t mixed = static_cast<std::uint64_t>(file.size()) * 2654435761ull;
    body.boundary = fmt::format("dulo{:x}", mixed);
    std::string& b = body.bytes;
    b.reserve(file.size() + 512);
    // The payload_json part comes first and the file part second. Each part starts with "--" and
    // the boundary, and the body ends with the boundary followed by "--".
    b += "--" + body.boundary + "\r\n";
    b += "Content-Disposition: form-data; name=\"payload_json\"\r\nContent-Type: application/json\r\n\r\n";
    b += content_json(message);
    b += "\r\n--" + body.boundary + "\r\n";
    b += "Content-Disposition: form-data; name=\"files[0]\"; filename=\"";
    b += file_name;
    b += "\"\r\nContent-Type: video/mp4\r\n\r\n";
    b += file;
    b += "\r\n--" + body.boundary + "--\r\n";
    return body;
}

Result<void> post_clip_to_discord(std::string_view webhook, const fs::path& clip, std::string_view message) {
    if (auto ok = check_discord_webhook(webhook); !ok) return ok;
    // The size is checked again on the bytes actually read, since the file may have changed after
    // share_discord's stat.
    auto bytes = read_bounded(clip, discord_direct_limit);
    if (!bytes) return fail(bytes.error());
    if (bytes->size() > discord_direct_limit) {
        // The size is shown in decimal megabytes: 12,000,000 bytes shows as "12.0 MB".
        return failf("this clip is {:.1f} MB, over Discord's {} MB limit for a direct upload",
                     static_cast<double>(bytes->size()) / 1'000'000.0, 10);
    }
    MultipartBody body = discord_multipart_body(discord_file_name(clip), message, *bytes);
    return send_post(webhook, "multipart/form-data; boundary=" + body.boundary, std::move(body.bytes));
}

Result<void> post_text_to_discord(std::string_view webhook, std::string_view text) {
    if (auto ok = check_discord_webhook(webhook); !ok) return ok;
    return send_post(webhook, "application/json", content_json(text));
}

Result<std::string> share_discord(const fs::path& clip, std::string_view message, std::string_view webhook_setting,
                                  const std::function<CloudConfig()>& cloud_in_force) {
    const std::string_view webhook = trim_unicode_space(webhook_setting);
    std::uint64_t size = 0;
    struct stat st {};
    // A failed stat leaves size at 0, which sends the clip down the link route, not the direct
    // upload.
    if (::stat(clip.c_str(), &st) == 0) size = static_cast<std::uint64_t>(st.st_size);

    if (size >= 1 && size <= discord_direct_limit) {
        if (auto posted = post_clip_to_discord(webhook, clip, message); !posted) return fail(posted.error());
        return std::string("Posted the clip to Discord");
    }

    std::string link;
    // An existing upload marker is reused, so the clip is not uploaded a second time.
    if (auto marker = read_upload_marker(clip)) {
        link = *marker;
    } else {
        const CloudConfig cfg = cloud_in_force();
        if (!cloud::cloud_is_configured(cfg)) {
            return failf(
                "This clip is {:.0f} MB, too large for Discord. Set up S3 upload in Settings to share it as a link.",
                static_cast<double>(size) / 1'000'000.0);
        }
        auto url = cloud::upload_object(cfg, clip, cloud::clip_object_key(clip));
        if (!url) return fail(url.error());
        // The marker is written right after the upload so that later shares reuse it. If it cannot
        // be written, the whole share fails even though the upload went through.
        if (auto w = cloud::write_upload_marker(clip, *url); !w) return fail(w.error());
        link = *url;
    }
    // A blank message posts the link alone. Otherwise the untrimmed message, a line break and the
    // link are posted.
    const std::string text = trim_unicode_space(message).empty() ? link : std::string(message) + "\n" + link;
    if (auto posted = post_text_to_discord(webhook, text); !posted) return fail(posted.error());
    return std::string("Posted the link to Discord");
}

}  // namespace brivet::share
