/*
 * Maps an executable to a PNG of its icon in a cache folder. icon_png_for names the file with
 * icon_cache_name over the path and modification time, so a changed executable gets a new file. It
 * calls write_icon_png only when nothing exists under that name. write_icon_png asks the
 * AppIconSource for pixels, encodes them with encode_png and writes the file atomically.
 */
#include "detect/icon_cache.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>

#include "base/files.hpp"
#include "detect/png_encode.hpp"

namespace brivet::detect {

namespace {

// Whole seconds since the epoch of the last write, or nullopt when unreadable or before the epoch;
// the name then hashes the path alone.
std::optional<std::uint64_t> modified_secs(const fs::path& path) {
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    if (since_epoch.count() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

}  // namespace

std::string icon_cache_name(std::string_view exe_path, std::optional<std::uint64_t> secs) {
    // EVP_MAX_MD_SIZE fits any digest; only the first 8 bytes are used below.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_len = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, exe_path.data(), exe_path.size());
    if (secs) {
        std::array<unsigned char, 8> le{};
        // Fixed little-endian order keeps names independent of host byte order: 1 becomes 01
        // followed by seven 00 bytes.
        for (int i = 0; i < 8; ++i) le[i] = static_cast<unsigned char>(*secs >> (8 * i));
        EVP_DigestUpdate(ctx, le.data(), le.size());
    }
    EVP_DigestFinal_ex(ctx, digest.data(), &digest_len);
    EVP_MD_CTX_free(ctx);
    std::string name;
    // Eight digest bytes, two hex digits each, give the 16-character stem.
    for (int i = 0; i < 8; ++i) name += fmt::format("{:02x}", digest[i]);
    return name + ".png";
}

Result<std::string> icon_png_for(const std::string& exe_path, const fs::path& cache_dir,
                                 platform::AppIconSource& icons) {
    std::error_code ec;
    // A missing executable fails before any cache name is built.
    if (!fs::exists(fs::path(exe_path), ec)) return failf("{} does not exist", exe_path);
    const fs::path png = cache_dir / icon_cache_name(exe_path, modified_secs(exe_path));
    // Any entry there is taken as written: cache files only ever appear whole,
    // by rename.
    if (!fs::exists(fs::symlink_status(png, ec))) {
        // A failed write is passed up with nothing cached, so the next request tries again.
        if (auto written = write_icon_png(exe_path, png, icons); !written) return fail(std::move(written.error()));
    }
    return png.string();
}

Result<void> write_icon_png(const std::string& exe_path, const fs::path& png_path, platform::AppIconSource& icons) {
    // Nothing is written for a program without an icon yet: its window may
    // simply not exist yet, and the next request must be free to try again.
    auto image = icons.icon_for_executable(exe_path);
    if (!image || image->empty()) return failf("{} has no embedded icon", exe_path);
    auto bytes = encode_png(*image);
    if (!bytes) return fail(std::move(bytes.error()));
    std::error_code ec;
    // The error from create_directories is not checked; only the write's result is returned.
    fs::create_directories(png_path.parent_path(), ec);
    return ctx_could_not_create(write_file_atomic(png_path, *bytes), png_path);
}

}  // namespace brivet::detect
