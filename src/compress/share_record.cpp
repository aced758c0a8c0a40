/*
 * Records and reads back which source a share copy was made from. share_source_of takes a file's
 * absolute path, size and modification time in nanoseconds. write_share_record saves those as JSON
 * beside the copy, and read_share_record loads them so a caller can compare two ShareSource values
 * with ==. A missing record file, text that is not strict JSON, a missing key or a key of the
 * wrong type all read as no record.
 */
#include "compress/share_record.hpp"

#include <sys/stat.h>

#include "base/files.hpp"
#include "base/json.hpp"
#include "edit/media_path.hpp"

namespace brivet::compress {

std::optional<ShareSource> share_source_of(const std::filesystem::path& source) {
    auto abs = edit::absolute_path(source);
    struct stat st {};
    // A file that cannot be stat'ed, such as a missing one, has no facts.
    if (::stat(abs.c_str(), &st) != 0) return std::nullopt;
    return ShareSource{abs.string(), static_cast<std::uintmax_t>(st.st_size),
                       static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::filesystem::path share_record_path(const std::filesystem::path& copy) {
    // Example: "/s/a [8MB].mp4" gives "/s/.a [8MB].mp4.source.json".
    return copy.parent_path() / ("." + copy.filename().string() + ".source.json");
}

std::optional<ShareSource> read_share_record(const std::filesystem::path& copy) {
    auto text = read_file(share_record_path(copy));
    if (!text) return std::nullopt;
    auto j = parse_json_strict(*text);
    if (!j || !j->is_object()) return std::nullopt;
    auto path = j->find("source");
    auto size = j->find("size");
    auto mtime = j->find("mtime_ns");
    // size must be an unsigned integer, while mtime_ns may be any integer, so a negative time is
    // accepted but a negative size is not.
    if (path == j->end() || !path->is_string() || size == j->end() || !size->is_number_unsigned() ||
        mtime == j->end() || !mtime->is_number_integer()) {
        return std::nullopt;
    }
    return ShareSource{path->get<std::string>(), size->get<std::uintmax_t>(), mtime->get<std::int64_t>()};
}

Result<void> write_share_record(const std::filesystem::path& copy, const ShareSource& source) {
    OrderedJson j = OrderedJson::object();
    j["source"] = source.path;
    j["size"] = source.size;
    j["mtime_ns"] = source.mtime_ns;
    // The record is replaced atomically and readable by its owner alone (mode 0600).
    return write_file_atomic(share_record_path(copy), to_json_text(j), 0600);
}

}  // namespace brivet::compress
