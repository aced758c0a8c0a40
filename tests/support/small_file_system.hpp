// A real file system that fills up: a tmpfs of a fixed size mounted on a
// folder for the length of a test. Mounting needs root (CAP_SYS_ADMIN); where
// it is refused the test says so and skips.
#pragma once

#include <fmt/format.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace brivet::testing {

class SmallFileSystem {
public:
    SmallFileSystem(std::filesystem::path at, std::size_t bytes) : at_(std::move(at)) {
        std::error_code ec;
        std::filesystem::create_directories(at_, ec);
        const std::string options = fmt::format("size={},mode=0700", bytes);
        if (::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
            mounted_ = true;
        } else {
            why_not_ =
                fmt::format("mounting a tmpfs failed ({}); it needs root or CAP_SYS_ADMIN", std::strerror(errno));
        }
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }
    const std::filesystem::path& path() const { return at_; }

    // Bytes still free for files.
    std::size_t free_bytes() const {
        struct statvfs st {};
        if (::statvfs(at_.c_str(), &st) != 0) return 0;
        return static_cast<std::size_t>(st.f_bavail) * st.f_frsize;
    }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string why_not_;
};

}  // namespace brivet::testing
