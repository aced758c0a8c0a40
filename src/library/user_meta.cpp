#include "library/user_meta.hpp"

#include <array>

#include "base/files.hpp"
#include "library/clip_layout.hpp"
#include "library/json_read.hpp"

namespace brivet {
namespace {

// Converts UserMeta to and from JSON and its side file. kKeys fixes the key order, and read_field
// maps a position to a field. The object form looks keys up by name and the array form uses
// position, so this order and read_field's switch must agree. Reading falls back to defaults on
// any failure. Writing deletes the file for an empty record and otherwise replaces it atomically.
constexpr std::array<std::string_view, 6> kKeys = {"favorite", "tags", "notes", "game", "transcript", "albums"};

Result<void> read_field(UserMeta& m, std::size_t i, const Json& v) {
    auto take_text = [&](std::string& slot) -> Result<void> {
        auto s = json_string(v);
        if (!s) return fail(std::move(s.error()));
        slot = std::move(*s);
        return {};
    };
    auto take_list = [&](std::vector<std::string>& slot) -> Result<void> {
        auto l = json_string_list(v);
        if (!l) return fail(std::move(l.error()));
        slot = std::move(*l);
        return {};
    };
    // Every index from 5 up lands in albums. Callers pass only 0 to 5, because arrays longer than
    // kKeys are rejected first.
    switch (i) {
        case 0:
            // Only a JSON boolean is accepted, so 0 or 1 fails.
            if (!v.is_boolean()) return fail(json_invalid_type(v, "a boolean"));
            m.favorite = v.get<bool>();
            return {};
        case 1:
            return take_list(m.tags);
        case 2:
            return take_text(m.notes);
        case 3:
            return take_text(m.game);
        case 4:
            return take_text(m.transcript);
        default:
            return take_list(m.albums);
    }
}

}  // namespace

bool UserMeta::empty() const {
    return !favorite && tags.empty() && notes.empty() && game.empty() && transcript.empty() && albums.empty();
}

OrderedJson user_meta_to_json(const UserMeta& meta) {
    OrderedJson j = OrderedJson::object();
    j["favorite"] = meta.favorite;
    j["tags"] = meta.tags;
    j["notes"] = meta.notes;
    j["game"] = meta.game;
    j["transcript"] = meta.transcript;
    j["albums"] = meta.albums;
    return j;
}

std::string serialize_user_meta_pretty(const UserMeta& meta) { return to_json_pretty(user_meta_to_json(meta)); }

Result<UserMeta> user_meta_from_json(const Json& value) {
    UserMeta m;
    if (value.is_array()) {
        // A shorter array fills the leading fields and leaves the rest at defaults: [true, ["a"]]
        // gives a favourite with tag "a".
        if (value.size() > kKeys.size()) {
            return fail(json_invalid_length(value.size(), "struct UserMeta with 6 elements"));
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            auto r = read_field(m, i, value[i]);
            if (!r) return fail(std::move(r.error()));
        }
        return m;
    }
    if (!value.is_object()) return fail(json_invalid_type(value, "struct UserMeta"));
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        auto it = value.find(std::string(kKeys[i]));
        // A missing key keeps its default. Keys outside kKeys are never looked up, so they are
        // ignored.
        if (it == value.end()) continue;
        auto r = read_field(m, i, *it);
        // The first bad field fails the whole read; no partial record is answered.
        if (!r) return fail(std::move(r.error()));
    }
    return m;
}

Result<UserMeta> parse_user_meta(std::string_view text) {
    auto parsed = parse_side_file(text);
    if (!parsed) return fail(std::move(parsed.error()));
    return user_meta_from_json(*parsed);
}

UserMeta read_user_meta(const fs::path& clip) {
    auto path = user_meta_path(clip);
    if (!path) return {};
    auto text = read_file(*path);
    if (!text) return {};
    auto meta = parse_user_meta(*text);
    // Any parse error gives the default record, which reads as not a favourite.
    return meta ? std::move(*meta) : UserMeta{};
}

Result<void> write_user_meta(const fs::path& clip, const UserMeta& meta) {
    auto path = user_meta_path(clip);
    if (!path) return fail("clip path has no parent");
    std::error_code ec;
    if (meta.empty()) {
        // A failed removal is ignored and the call still succeeds.
        fs::remove(*path, ec);
        return {};
    }
    // A folder that cannot be made shows up as the write's own failure.
    fs::create_directories(path->parent_path(), ec);
    // Written under a temporary name and renamed, so a crash never leaves a
    // truncated record (which would read as the default and drop the
    // favourite mark that protects the clip from retention).
    return write_file_atomic(*path, serialize_user_meta_pretty(meta));
}

}  // namespace brivet
