/*
 * Writes every Status field into an OrderedJson under a key of the same name. Keys keep insertion
 * order in the text.
 */
#include "pipeline/status.hpp"

#include "base/json.hpp"

namespace brivet {

std::string status_to_json(const Status& s) {
    OrderedJson j;
    j["buffered_secs"] = s.buffered_secs;
    j["buffered_mb"] = s.buffered_mb;
    j["tracks"] = s.tracks;
    j["hotkey"] = s.hotkey;
    j["hotkey_ok"] = s.hotkey_ok;
    j["hotkey_error"] = s.hotkey_error;
    j["clip_dir"] = s.clip_dir;
    j["game"] = s.game;
    j["cloud_enabled"] = s.cloud_enabled;
    j["storage_bytes"] = s.storage_bytes;
    // An absent limit becomes JSON null rather than a missing key, so every status object has the
    // same keys.
    if (s.storage_limit_bytes) {
        j["storage_limit_bytes"] = *s.storage_limit_bytes;
    } else {
        j["storage_limit_bytes"] = nullptr;
    }
    j["paused"] = s.paused;
    j["encoder"] = s.encoder;
    j["trash_count"] = s.trash_count;
    j["recording_stopped"] = s.recording_stopped;
    return to_json_text(j);
}

}  // namespace brivet
