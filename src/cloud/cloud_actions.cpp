/*
 * Builds cloud commands from storage operations and the clip's upload marker. An upload first
 * checks the marker, so a clip that already has one is not sent again. A download writes plain
 * metadata for the new clip, and a play URL comes from the key recovered from the marker.
 */
#include "cloud/cloud_actions.hpp"

#include "cloud/upload_marker.hpp"
#include "library/clip_meta_writer.hpp"
#include "library/upload_marker_reader.hpp"

namespace brivet::cloud {

Result<std::string> upload_clip(const std::filesystem::path& clip, const std::function<CloudConfig()>& cloud_in_force) {
    // When a marker exists the settings callback is never called.
    if (auto marker = read_upload_marker(clip)) return *marker;
    const std::string key = clip_object_key(clip);
    const CloudConfig cfg = cloud_in_force();
    auto url = upload_object(cfg, clip, key);
    if (!url) return fail(url.error());
    // Even after the object is stored, a failed marker write makes the call fail, and the next
    // call uploads again.
    if (auto w = write_upload_marker(clip, *url); !w) return fail(w.error());
    return url;
}

Result<std::filesystem::path> download_clip(const CloudConfig& cfg, std::string_view key,
                                            const std::filesystem::path& clip_dir) {
    auto path = download_object(cfg, key, clip_dir);
    if (!path) return path;
    (void)write_clip_meta_plain(*path);
    return path;
}

Result<std::string> play_url_for_clip(const CloudConfig& cfg, const std::filesystem::path& clip) {
    auto marker = read_upload_marker(clip);
    if (!marker) return fail("this clip has not been uploaded");
    auto key = key_from_url(cfg, *marker);
    // When key_from_url gives no key for these settings, the recorded URL itself is returned.
    if (!key) return *marker;
    return play_url(cfg, *key);
}

OrderedJson cloud_object_to_json(const CloudObject& o) {
    OrderedJson j = OrderedJson::object();
    j["key"] = o.key;
    j["name"] = o.name;
    j["size_bytes"] = o.size_bytes;
    j["modified"] = o.modified;
    j["url"] = o.url;
    return j;
}

}  // namespace brivet::cloud
