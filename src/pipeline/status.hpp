// The recorder's status as get_status answers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brivet {

struct Status {
    double buffered_secs = 0;
    double buffered_mb = 0;
    std::vector<std::string> tracks;
    std::string hotkey;
    bool hotkey_ok = false;
    std::string hotkey_error;
    std::string clip_dir;
    std::string game;
    bool cloud_enabled = false;
    std::uint64_t storage_bytes = 0;
    std::optional<std::uint64_t> storage_limit_bytes;
    bool paused = false;
    std::string encoder;
    std::uint64_t trash_count = 0;
    // The screen capture ended for good: nothing is recorded until a restart.
    bool recording_stopped = false;
};

// One compact JSON object with the fifteen keys in field order.
std::string status_to_json(const Status& status);

}  // namespace brivet
