/*
 * Decides which local file a page's asset request may read and what media type to serve it as.
 * asset_file_for decodes the request once, then resolve_asset_path turns away relative paths and
 * ".." steps and resolves the path with every link followed. The file is admitted only when it
 * lies under a whole-folder root that is neither the file-system root nor contains the home
 * folder, or when it matches a clip folder's file patterns. Roots are resolved again on every
 * request, so a root that is missing or is not a folder admits nothing.
 */
#include "shell/asset_scope.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "base/files.hpp"
#include "base/temp_dir.hpp"
#include "platform/user_dirs.hpp"

namespace brivet {

namespace {

// Returns -1 for any character that is not a hex digit, and percent_decode treats that as a
// malformed escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes unsigned char because std::isalnum is undefined for negative values other than EOF, which
// a plain char holding a UTF-8 byte can be.
bool is_unreserved(unsigned char c) { return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~'; }

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // An escape needs two characters after the '%'. For example, "a%4" has i=1 and size 3,
            // so 3 >= 3 and the whole text is refused.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // "%2F" gives 2*16+15 = 47, which is '/'. Decoding happens only once, so "%252F"
            // yields the literal text "%2F" and not a separator.
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Refuses a NUL byte whether it was written literally or came from "%00".
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

std::string percent_encode_path(std::string_view path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        // '/' stays as it is so the path's separators survive. Any other reserved byte becomes two
        // uppercase hex digits; a space becomes "%20" and the UTF-8 bytes C3 A9 become "%C3%A9".
        if (is_unreserved(c) || c == '/') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

// Compares whole components, so root /home/a does not contain /home/ab/x even though it is a
// string prefix. A path equal to the root counts as within it.
bool is_within(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

namespace {

// Returns nullopt when the folder cannot be resolved (for example, it does not exist) or resolves
// to something that is not a folder.
std::optional<fs::path> canonical_folder(const fs::path& folder) {
    std::error_code ec;
    fs::path real = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(real, ec)) return std::nullopt;
    return real;
}

// A whole-folder root that would expose the home folder or everything.
bool is_too_wide(const fs::path& real_root, const std::optional<fs::path>& real_home) {
    // The first test catches "/". The second catches any root that is the home folder or one of
    // its ancestors; for example, /home contains /home/u.
    if (real_root == real_root.root_path()) return true;
    return real_home && is_within(*real_home, real_root);
}

// Lowercases the extension so that "clip.MP4" matches ".mp4".
std::string lowered_extension(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// Clips directly in the clip folder, thumbnails in its data folder, and the
// trash's clips and thumbnails.
bool is_clip_folder_file(const fs::path& real, const fs::path& real_folder) {
    const fs::path parent = real.parent_path();
    const std::string ext = lowered_extension(real);
    // Parents are compared exactly, so a clip in a subfolder of the clip folder is not admitted.
    if (parent == real_folder) return ext == ".mp4";
    if (parent == real_folder / ".dulo") return ext == ".jpg";
    if (parent == real_folder / ".dulo" / "trash") return ext == ".mp4" || ext == ".jpg";
    return false;
}

}  // namespace

Result<fs::path> resolve_asset_path(std::string_view requested, const AssetScope& scope) {
    fs::path path(requested);
    // Refuses relative paths and ".." steps on the request text itself, before any resolving.
    if (!path.is_absolute()) return failf("{} is not an absolute path", requested);
    for (const auto& part : path) {
        if (part == "..") return failf("{} has a parent-folder step", requested);
    }
    std::error_code ec;
    // Resolving follows every link, so a link inside a root that points outside it is judged by
    // its target. A file that does not exist fails here with the OS error.
    fs::path real = fs::canonical(path, ec);
    if (ec) return fail(Error::os(ec.value()).context(fmt::format("could not resolve {}", requested)));
    // An empty home skips the home-folder test; only the file-system root is then refused as too
    // wide.
    const std::optional<fs::path> real_home = scope.home.empty() ? std::nullopt : canonical_folder(scope.home);
    bool inside = std::any_of(scope.folders.begin(), scope.folders.end(), [&](const fs::path& root) {
        auto real_root = canonical_folder(root);
        return real_root && !is_too_wide(*real_root, real_home) && is_within(real, *real_root);
    });
    // The clip-folder patterns are checked only when no whole-folder root admitted the file.
    inside = inside || std::any_of(scope.clip_folders.begin(), scope.clip_folders.end(), [&](const fs::path& folder) {
                 auto real_folder = canonical_folder(folder);
                 return real_folder && is_clip_folder_file(real, *real_folder);
             });
    if (!inside) return failf("{} is outside the asset scope", requested);
    // This test runs after the scope test, so a folder inside the scope is still refused.
    if (!fs::is_regular_file(real, ec)) return failf("{} is not a regular file", requested);
    return real;
}

// The request is decoded exactly once here; resolve_asset_path then treats the result as a plain
// path.
Result<platform::AssetFile> asset_file_for(std::string_view encoded, const AssetScope& scope) {
    auto decoded = percent_decode(encoded);
    if (!decoded) return failf("{} is not a well-formed address", encoded);
    auto real = resolve_asset_path(*decoded, scope);
    if (!real) return fail(std::move(real.error()));
    return platform::AssetFile{*real, media_type_for(*real)};
}

AssetScope desktop_asset_scope(const fs::path& data_dir, const fs::path& clip_dir) {
    AssetScope scope;
    scope.home = platform::home_folder();
    if (auto videos = platform::user_videos_folder()) scope.folders.push_back(*videos);
    // ~/Videos is added only for an absolute home, so an empty home adds nothing.
    if (scope.home.is_absolute()) scope.folders.push_back(scope.home / "Videos");
    scope.folders.push_back(data_dir / "icon-cache");
    if (auto temp = private_temp_root()) scope.folders.push_back(*temp / "dulo-edit");
    // An empty clip folder adds no clip-folder rule.
    if (!clip_dir.empty()) scope.clip_folders.push_back(clip_dir);
    return scope;
}

// Matching ignores case, so "a.JPEG" gives image/jpeg. Any unknown or missing extension gives
// application/octet-stream.
std::string media_type_for(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".mp4" || ext == ".m4v") return "video/mp4";
    if (ext == ".webm") return "video/webm";
    if (ext == ".mov") return "video/quicktime";
    if (ext == ".mkv") return "video/x-matroska";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".png") return "image/png";
    if (ext == ".gif") return "image/gif";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".wav") return "audio/wav";
    if (ext == ".m4a") return "audio/mp4";
    if (ext == ".mp3") return "audio/mpeg";
    if (ext == ".json") return "application/json";
    return "application/octet-stream";
}

}  // namespace brivet
