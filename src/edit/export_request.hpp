// The editor's export order: which parts of a clip to keep, how each audio
// track is treated, and where the result goes. Read from the page's JSON with
// strict rules (exact keys, exact types, required fields named when missing).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"

namespace brivet::edit {

namespace fs = std::filesystem;

// A time range on the source clip's own timeline, in seconds.
struct Segment {
    double start = 0;
    double end = 0;
};

struct EditTrack {
    std::uint64_t index = 0;  // position among the source's audio streams
    std::string name;
    float gain = 1.0f;
    bool muted = false;
    std::vector<Segment> muted_segments;  // source timeline
};

struct ExportRequest {
    fs::path source;
    std::vector<Segment> segments;
    std::vector<EditTrack> tracks;
    bool mix_down = false;
    std::optional<double> target_size_mb;
    fs::path output;
    bool replace_original = false;
};

// Readers of the JSON forms (keys in camelCase). Unknown keys are skipped; a
// missing required field fails with "missing field `{}`".
Result<Segment> read_segment(const Json& j);
Result<EditTrack> read_edit_track(const Json& j);
Result<ExportRequest> read_export_request(const Json& j);

// A page names its export by a bare file name, which lands in the clip
// folder: an empty name, ".", ".." and any name with a folder part ("/" or
// "\\") are refused, so a page can never write outside that folder.
Result<void> check_page_output_name(const fs::path& output);

// The tracks that take part in an export: not muted and louder than 0.0001
// (compared in single precision), in request order.
std::vector<const EditTrack*> active_edit_tracks(const std::vector<EditTrack>& tracks);

}  // namespace brivet::edit
