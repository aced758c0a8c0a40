#include "shell/asset_scope.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "base/files.hpp"

namespace brivet {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_unreserved(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

std::string percent_encode_path(std::string_view path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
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

bool is_within(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

Result<fs::path> resolve_asset_path(std::string_view requested, const std::vector<fs::path>& scope_roots) {
    fs::path path(requested);
    if (!path.is_absolute()) return failf("{} is not an absolute path", requested);
    for (const auto& part : path) {
        if (part == "..") return failf("{} has a parent-folder step", requested);
    }
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (ec) return fail(Error::os(ec.value()).context(fmt::format("could not resolve {}", requested)));
    bool inside = std::any_of(scope_roots.begin(), scope_roots.end(), [&](const fs::path& root) {
        std::error_code rec;
        fs::path real_root = fs::canonical(root, rec);
        return !rec && is_within(real, real_root);
    });
    if (!inside) return failf("{} is outside the asset scope", requested);
    if (!fs::is_regular_file(real, ec)) return failf("{} is not a regular file", requested);
    return real;
}

std::string media_type_for(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".mp4" || ext == ".m4v") return "video/mp4";
    if (ext == ".webm") return "video/webm";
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
