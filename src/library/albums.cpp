/*
 * Reads and writes a clip folder's album list. Loading runs the text through parse_side_file, then
 * albums_from_json, which reads each element with album_from_json; the first bad element fails the
 * whole list. load_albums turns any read or parse failure into an empty list. Storing serializes
 * each album with id before name and writes through write_file_atomic.
 */
#include "library/albums.hpp"

#include "base/files.hpp"
#include "library/clip_layout.hpp"
#include "library/json_read.hpp"

namespace brivet {
namespace {

Result<Album> album_from_json(const Json& v) {
    Album a;
    if (v.is_array()) {
        // The array form takes zero to two strings: [] leaves both fields empty, ["a"] sets only
        // id, and three or more elements fail.
        if (v.size() > 2) return fail(json_invalid_length(v.size(), "struct Album with 2 elements"));
        for (std::size_t i = 0; i < v.size(); ++i) {
            auto s = json_string(v[i]);
            if (!s) return fail(std::move(s.error()));
            (i == 0 ? a.id : a.name) = std::move(*s);
        }
        return a;
    }
    if (!v.is_object()) return fail(json_invalid_type(v, "struct Album"));
    // A missing key leaves that field empty, and keys other than id and name are never looked at.
    for (const char* key : {"id", "name"}) {
        auto it = v.find(key);
        if (it == v.end()) continue;
        auto s = json_string(*it);
        if (!s) return fail(std::move(s.error()));
        (key[0] == 'i' ? a.id : a.name) = std::move(*s);
    }
    return a;
}

fs::path albums_file(const fs::path& clip_folder) { return data_folder(clip_folder) / kAlbumsFileName; }

}  // namespace

// OrderedJson keeps insertion order, so every object is written id first, then name.
OrderedJson albums_to_json(const std::vector<Album>& albums) {
    OrderedJson arr = OrderedJson::array();
    for (const auto& a : albums) {
        OrderedJson o = OrderedJson::object();
        o["id"] = a.id;
        o["name"] = a.name;
        arr.push_back(std::move(o));
    }
    return arr;
}

std::string serialize_albums_pretty(const std::vector<Album>& albums) { return to_json_pretty(albums_to_json(albums)); }

Result<std::vector<Album>> albums_from_json(const Json& value) {
    // Anything other than an array fails, including an object or null at the top level.
    if (!value.is_array()) return fail(json_invalid_type(value, "a sequence"));
    std::vector<Album> out;
    out.reserve(value.size());
    for (const auto& e : value) {
        auto a = album_from_json(e);
        if (!a) return fail(std::move(a.error()));
        out.push_back(std::move(*a));
    }
    return out;
}

Result<std::vector<Album>> parse_albums(std::string_view text) {
    auto parsed = parse_side_file(text);
    if (!parsed) return fail(std::move(parsed.error()));
    return albums_from_json(*parsed);
}

std::vector<Album> load_albums(const fs::path& clip_folder) {
    auto text = read_file(albums_file(clip_folder));
    // A missing or unreadable file gives the same empty list as a file that fails to parse, so
    // callers cannot tell these apart.
    if (!text) return {};
    auto albums = parse_albums(*text);
    return albums ? std::move(*albums) : std::vector<Album>{};
}

Result<void> store_albums(const fs::path& clip_folder, const std::vector<Album>& albums) {
    // The error code is deliberately ignored here.
    std::error_code ec;
    // A folder that cannot be made shows up as the write's own failure.
    fs::create_directories(data_folder(clip_folder), ec);
    // Temporary name and rename: a crash never leaves a truncated list.
    return write_file_atomic(albums_file(clip_folder), serialize_albums_pretty(albums));
}

}  // namespace brivet
