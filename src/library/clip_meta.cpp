/*
 * Reads and writes ClipMeta as JSON. kKeys fixes the order of the seven fields, and read_field
 * maps a position in that order to a field. Because of this, the array form (by position) and the
 * object form (by key lookup) share one reader per field. An object must hold the first five keys,
 * an array five to seven values, and the last two fields are text or null. Writing uses the same
 * key order and leaves out absent optional keys.
 */
#include "library/clip_meta.hpp"

#include <array>
#include <limits>

#include "library/json_read.hpp"

namespace brivet {
namespace {

// read_field's case numbers and the split between the five required keys and the optional ones in
// parse_clip_meta both index this order.
constexpr std::array<std::string_view, 7> kKeys = {"duration_secs",    "width", "height", "fps", "tracks",
                                                   "foreground_title", "game"};

Result<double> read_float(const Json& v) {
    // Any JSON number is accepted, integer or fractional.
    if (!v.is_number()) return fail(json_invalid_type(v, "f64"));
    return v.get<double>();
}

// Only a plain non-negative integer literal within 32 bits.
Result<std::uint32_t> read_u32(const Json& v) {
    // Example: 1920 is kept, 4294967296 is refused as too large, a negative integer gets the same
    // "invalid value" message, and 1920.0 or a string gets "invalid type".
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > std::numeric_limits<std::uint32_t>::max()) {
            return fail(Error(fmt::format("invalid value: integer `{}`, expected u32", n)));
        }
        return static_cast<std::uint32_t>(n);
    }
    if (v.is_number_integer()) {
        return fail(Error(fmt::format("invalid value: integer `{}`, expected u32", v.get<std::int64_t>())));
    }
    return fail(json_invalid_type(v, "u32"));
}

Result<std::optional<std::string>> read_optional_text(const Json& v) {
    // null means the label is absent rather than an error; any other non-string value fails.
    if (v.is_null()) return std::optional<std::string>{};
    auto s = json_string(v);
    if (!s) return fail(std::move(s.error()));
    return std::optional<std::string>(std::move(*s));
}

// Sets the field at position i (key order) from a value.
Result<void> read_field(ClipMeta& m, std::size_t i, const Json& v) {
    // Positions 5 and 6 fall to default. No higher index reaches here, because the array is capped
    // at seven values and the object loop stops at kKeys.size().
    switch (i) {
        case 0: {
            auto r = read_float(v);
            if (!r) return fail(std::move(r.error()));
            m.duration_secs = *r;
            return {};
        }
        case 1:
        case 2: {
            auto r = read_u32(v);
            if (!r) return fail(std::move(r.error()));
            (i == 1 ? m.width : m.height) = *r;
            return {};
        }
        case 3: {
            auto r = read_float(v);
            if (!r) return fail(std::move(r.error()));
            m.fps = *r;
            return {};
        }
        case 4: {
            auto r = json_string_list(v);
            if (!r) return fail(std::move(r.error()));
            m.tracks = std::move(*r);
            return {};
        }
        default: {
            auto r = read_optional_text(v);
            if (!r) return fail(std::move(r.error()));
            (i == 5 ? m.foreground_title : m.game) = std::move(*r);
            return {};
        }
    }
}

}  // namespace

OrderedJson clip_meta_to_json(const ClipMeta& meta) {
    OrderedJson j = OrderedJson::object();
    // A non-finite float is written as null by the JSON writer.
    j["duration_secs"] = meta.duration_secs;
    j["width"] = meta.width;
    j["height"] = meta.height;
    j["fps"] = meta.fps;
    j["tracks"] = meta.tracks;
    // Absent optional keys are left out rather than written as null; parsing treats a missing key
    // and null alike.
    if (meta.foreground_title) j["foreground_title"] = *meta.foreground_title;
    if (meta.game) j["game"] = *meta.game;
    return j;
}

std::string serialize_clip_meta(const ClipMeta& meta) { return to_json_text(clip_meta_to_json(meta)); }

Result<ClipMeta> parse_clip_meta(std::string_view text) {
    auto parsed = parse_side_file(text);
    if (!parsed) return fail(std::move(parsed.error()));
    const Json& v = *parsed;
    ClipMeta m;
    // Example: [12.5,1920,1080,60,["Game"]] fills the five required fields; a sixth value would
    // become foreground_title and a seventh game.
    if (v.is_array()) {
        if (v.size() < 5 || v.size() > 7) {
            return fail(json_invalid_length(v.size(), "struct ClipMeta with 7 elements"));
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            auto r = read_field(m, i, v[i]);
            if (!r) return fail(std::move(r.error()));
        }
        return m;
    }
    if (!v.is_object()) return fail(json_invalid_type(v, "struct ClipMeta"));
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        // Only the keys in kKeys are looked up, so any other key is ignored.
        auto it = v.find(std::string(kKeys[i]));
        if (it == v.end()) {
            // Example: an object without "fps" fails with "missing field `fps`", while one without
            // "game" succeeds with game unset.
            if (i < 5) return fail(Error(fmt::format("missing field `{}`", kKeys[i])));
            continue;
        }
        auto r = read_field(m, i, *it);
        if (!r) return fail(std::move(r.error()));
    }
    return m;
}

}  // namespace brivet
