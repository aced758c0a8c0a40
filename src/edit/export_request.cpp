/*
 * Decodes the editor's export request from JSON and picks the tracks that take part. Each reader
 * walks the object's keys, sends known keys through a typed reader into an optional slot via
 * store, and returns on the first error. After the walk the required fields are checked in a fixed
 * order, so the first missing one is the one named. Optional fields fall back to their defaults.
 */
#include "edit/export_request.hpp"

#include <cmath>
#include <string_view>

namespace brivet::edit {
namespace {

// Builds "invalid type: {found}, expected {what}" from the value's own description.
std::unexpected<Error> wrong_type(const Json& found, std::string_view expected) {
    return failf("invalid type: {}, expected {}", describe_json_value(found), expected);
}

Result<double> read_f64(const Json& j) {
    if (!j.is_number()) return wrong_type(j, "f64");
    return j.get<double>();
}

Result<bool> read_bool(const Json& j) {
    if (!j.is_boolean()) return wrong_type(j, "a boolean");
    return j.get<bool>();
}

Result<std::string> read_text(const Json& j) {
    if (!j.is_string()) return wrong_type(j, "a string");
    return j.get<std::string>();
}

// A negative integer is the right kind but out of range, so it fails as "invalid value"; a
// fraction, string or other value fails as "invalid type".
Result<std::uint64_t> read_u64(const Json& j) {
    if (j.is_number_unsigned()) return j.get<std::uint64_t>();
    if (j.is_number_integer()) return failf("invalid value: {}, expected u64", describe_json_value(j));
    return wrong_type(j, "u64");
}

Result<float> read_f32(const Json& j) {
    if (!j.is_number()) return wrong_type(j, "f32");
    // The value is read as double and then narrowed, so a value such as 1e39 becomes infinite and
    // is refused below.
    float v = static_cast<float>(j.get<double>());
    // A value beyond single precision would reach ffmpeg as "inf".
    if (!std::isfinite(v)) return failf("invalid value: {}, expected a finite f32", describe_json_value(j));
    return v;
}

template <class T, class Reader>
Result<std::vector<T>> read_list(const Json& j, Reader&& read_one) {
    if (!j.is_array()) return wrong_type(j, "a sequence");
    std::vector<T> out;
    out.reserve(j.size());
    for (const auto& e : j) {
        auto v = read_one(e);
        if (!v) return fail(std::move(v.error()));
        out.push_back(std::move(*v));
    }
    return out;
}

// Assigns a decoded field or passes its error on.
template <class T>
Result<void> store(std::optional<T>& slot, Result<T> value) {
    if (!value) return fail(std::move(value.error()));
    slot = std::move(*value);
    return {};
}

std::unexpected<Error> missing(std::string_view key) { return failf("missing field `{}`", key); }

}  // namespace

Result<Segment> read_segment(const Json& j) {
    if (!j.is_object()) return wrong_type(j, "struct Segment");
    std::optional<double> start, end;
    for (const auto& [key, value] : j.items()) {
        // r starts out as success, so an unknown key leaves it untouched and is skipped.
        Result<void> r;
        if (key == "start")
            r = store(start, read_f64(value));
        else if (key == "end")
            r = store(end, read_f64(value));
        if (!r) return fail(std::move(r.error()));
    }
    if (!start) return missing("start");
    if (!end) return missing("end");
    return Segment{*start, *end};
}

Result<EditTrack> read_edit_track(const Json& j) {
    if (!j.is_object()) return wrong_type(j, "struct EditTrack");
    std::optional<std::uint64_t> index;
    std::optional<std::string> name;
    std::optional<float> gain;
    std::optional<bool> muted;
    std::optional<std::vector<Segment>> muted_segments;
    for (const auto& [key, value] : j.items()) {
        Result<void> r;
        if (key == "index")
            r = store(index, read_u64(value));
        else if (key == "name")
            r = store(name, read_text(value));
        else if (key == "gain")
            r = store(gain, read_f32(value));
        else if (key == "muted")
            r = store(muted, read_bool(value));
        else if (key == "mutedSegments")
            r = store(muted_segments, read_list<Segment>(value, read_segment));
        if (!r) return fail(std::move(r.error()));
    }
    if (!index) return missing("index");
    if (!name) return missing("name");
    if (!gain) return missing("gain");
    if (!muted) return missing("muted");
    // mutedSegments is optional and defaults to no mute windows.
    return EditTrack{*index, std::move(*name), *gain, *muted, muted_segments.value_or(std::vector<Segment>{})};
}

Result<ExportRequest> read_export_request(const Json& j) {
    if (!j.is_object()) return wrong_type(j, "struct ExportRequest");
    std::optional<std::string> source, output;
    std::optional<std::vector<Segment>> segments;
    std::optional<std::vector<EditTrack>> tracks;
    std::optional<bool> mix_down, replace_original;
    std::optional<double> target;
    for (const auto& [key, value] : j.items()) {
        Result<void> r;
        if (key == "source")
            r = store(source, read_text(value));
        else if (key == "segments")
            r = store(segments, read_list<Segment>(value, read_segment));
        else if (key == "tracks")
            r = store(tracks, read_list<EditTrack>(value, read_edit_track));
        else if (key == "mixDown")
            r = store(mix_down, read_bool(value));
        else if (key == "targetSizeMb") {
            // A null targetSizeMb means no target, the same as leaving the key out.
            if (!value.is_null()) r = store(target, read_f64(value));
        } else if (key == "output")
            r = store(output, read_text(value));
        else if (key == "replaceOriginal")
            r = store(replace_original, read_bool(value));
        if (!r) return fail(std::move(r.error()));
    }
    if (!source) return missing("source");
    if (!segments) return missing("segments");
    if (!tracks) return missing("tracks");
    if (!mix_down) return missing("mixDown");
    if (!output) return missing("output");
    // targetSizeMb may stay unset, and replaceOriginal defaults to false.
    return ExportRequest{fs::path(*source),
                         std::move(*segments),
                         std::move(*tracks),
                         *mix_down,
                         target,
                         fs::path(*output),
                         replace_original.value_or(false)};
}

// The pointers point into `tracks`, so they are valid only while that vector is neither changed
// nor destroyed. A negative gain counts as silent too.
std::vector<const EditTrack*> active_edit_tracks(const std::vector<EditTrack>& tracks) {
    std::vector<const EditTrack*> out;
    for (const auto& t : tracks) {
        if (!t.muted && t.gain > 0.0001f) out.push_back(&t);
    }
    return out;
}

Result<void> check_page_output_name(const fs::path& output) {
    // The length-3 view makes the NUL byte one of the refused characters: "clip.mp4" passes, while
    // "a/b.mp4" and "a\b.mp4" fail.
    const std::string& name = output.native();
    const bool bare = !name.empty() && name != "." && name != ".." &&
                      name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
    if (!bare) return failf("the export name must be a file name without a folder: {}", name);
    return {};
}

}  // namespace brivet::edit
