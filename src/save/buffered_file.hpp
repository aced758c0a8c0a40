// A file written through an 8 KiB buffer, created fresh: an existing entry of
// the name is removed first and the new file is made with O_EXCL and
// O_NOFOLLOW, so a planted link is never written through.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/error.hpp"
#include "base/unique_fd.hpp"

namespace brivet {

class BufferedFile {
public:
    static Result<BufferedFile> create(const std::filesystem::path& path);
    BufferedFile(BufferedFile&&) noexcept = default;

    Result<void> write(std::span<const uint8_t> bytes);
    // Writes out the buffer and closes the file.
    Result<void> finish();

private:
    explicit BufferedFile(UniqueFd fd) : fd_(std::move(fd)) {}
    Result<void> drain();
    UniqueFd fd_;
    std::array<uint8_t, 8192> buffer_{};
    size_t used_ = 0;
};

}  // namespace brivet
