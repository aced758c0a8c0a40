#include "platform/linux/asset_protocol.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <random>

#include <glib.h>

#include "base/log.hpp"
#include "base/temp_dir.hpp"
#include "shell/asset_scope.hpp"

namespace brivet {

namespace {

AssetAnswer refusal(int status, const char* reason) {
    AssetAnswer a;
    a.response.status = status;
    a.response.reason = reason;
    a.response.content_type = "text/plain";
    return a;
}

std::string random_boundary() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return fmt::format("brivet-{:016x}", rng());
}

}  // namespace

AssetAnswer answer_asset_request(std::string_view encoded_path, std::optional<std::string_view> range_header,
                                 const std::vector<std::filesystem::path>& scope_roots) {
    auto decoded = percent_decode(encoded_path);
    if (!decoded) return refusal(400, "Bad Request");
    auto real = resolve_asset_path(*decoded, scope_roots);
    if (!real) {
        log::debug("brivet", "asset refused: {:#}", real.error());
        return refusal(403, "Forbidden");
    }
    UniqueFd fd(::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return refusal(404, "Not Found");
    // What was opened must still be the file that was checked.
    std::error_code ec;
    auto opened = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd.get()), ec);
    struct stat st{};
    if (ec || opened != *real || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return refusal(403, "Forbidden");
    }
    AssetAnswer a;
    a.response = ranged_response(static_cast<std::uint64_t>(st.st_size), media_type_for(*real), range_header,
                                 random_boundary());
    a.file = std::move(fd);
    return a;
}

std::vector<std::filesystem::path> asset_scope_roots(const std::filesystem::path& data_dir) {
    std::vector<std::filesystem::path> roots;
    if (const char* videos = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS)) roots.emplace_back(videos);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') roots.push_back(std::filesystem::path(home) / "Videos");
    roots.push_back(data_dir / "icon-cache");
    if (auto temp = private_temp_root()) roots.push_back(*temp / "dulo-edit");
    return roots;
}

}  // namespace brivet
