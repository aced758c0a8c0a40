// ClipMeta, the probed facts of a clip, and its compact JSON file
// ".dulo/<stem>.json". The same object is the `meta` of a listed clip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"

namespace brivet {

struct ClipMeta {
    double duration_secs = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double fps = 0;
    std::vector<std::string> tracks;
    std::optional<std::string> foreground_title;  // only saving supplies it
    std::optional<std::string> game;              // only saving supplies it

    bool operator==(const ClipMeta&) const = default;
};

// The object in key order; the two optional keys only when present.
OrderedJson clip_meta_to_json(const ClipMeta& meta);
// Compact text: no spaces, no line breaks, no final newline.
std::string serialize_clip_meta(const ClipMeta& meta);

// Reads the file's text: one object (or an array of the five to seven values
// in key order), unknown keys ignored, a repeated key, a missing required key,
// a wrong type or trailing data refused.
Result<ClipMeta> parse_clip_meta(std::string_view text);

}  // namespace brivet
