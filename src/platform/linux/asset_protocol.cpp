/*
 * Answers a page's request for a local file. The page source's asset_file turns the encoded path
 * into a checked file and its media type. The file is then opened read-only without following a
 * final link. Its descriptor's path, read back through /proc, must equal the checked path and name
 * a regular file. A ranged response is built from the file's size, and the open descriptor travels
 * with it so the body can stream.
 */
#include "platform/linux/asset_protocol.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <random>

#include "base/log.hpp"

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
    // One generator per thread, seeded once, makes the boundary for multi-range bodies.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return fmt::format("brivet-{:016x}", rng());
}

}  // namespace

AssetAnswer answer_asset_request(std::string_view encoded_path, std::optional<std::string_view> range_header,
                                 const platform::PageSource& pages) {
    Result<platform::AssetFile> file =
        pages.asset_file ? pages.asset_file(encoded_path) : Result<platform::AssetFile>(fail("no asset scope"));
    if (!file) {
        log::debug("brivet", "asset refused: {:#}", file.error());
        return refusal(403, "Forbidden");
    }
    const std::filesystem::path* real = &file->path;
    UniqueFd fd(::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // Any failure to open, including a final link that O_NOFOLLOW rejects, gives 404.
    if (!fd) return refusal(404, "Not Found");
    // What was opened must still be the file that was checked.
    std::error_code ec;
    auto opened = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd.get()), ec);
    struct stat st {};
    // A link or rename anywhere in the path makes the real path differ from the checked one, and
    // the request is refused.
    if (ec || opened != *real || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return refusal(403, "Forbidden");
    }
    AssetAnswer a;
    a.response =
        ranged_response(static_cast<std::uint64_t>(st.st_size), file->media_type, range_header, random_boundary());
    a.file = std::move(fd);
    return a;
}

}  // namespace brivet
