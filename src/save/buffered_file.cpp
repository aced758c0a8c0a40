/*
 * Writes a new file through a fixed buffer; create must come first, then any number of write
 * calls, then finish to flush and close.
 */
#include "save/buffered_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brivet {

Result<BufferedFile> BufferedFile::create(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(Error::last_os());
    // O_EXCL fails if anything, including a link, took the name again after the unlink, so the
    // file written is always the one this call created.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(Error::last_os());
    return BufferedFile(UniqueFd(fd));
}

Result<void> BufferedFile::drain() {
    size_t done = 0;
    // write may take only part of the bytes, so it is called until all of them are out.
    while (done < used_) {
        ssize_t n = ::write(fd_.get(), buffer_.data() + done, used_ - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error::last_os());
        }
        done += static_cast<size_t>(n);
    }
    // On failure used_ is left as it was, so the bytes still count as buffered.
    used_ = 0;
    return {};
}

Result<void> BufferedFile::write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        // The buffer is flushed only once it is full: writing 20000 bytes sends out two full
        // 8192-byte buffers and leaves 3616 bytes waiting.
        if (used_ == buffer_.size()) {
            if (auto r = drain(); !r) return r;
        }
        const size_t n = std::min(bytes.size(), buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, bytes.data(), n);
        used_ += n;
        bytes = bytes.subspan(n);
    }
    return {};
}

Result<void> BufferedFile::finish() {
    if (auto r = drain(); !r) return r;
    // The descriptor is released before closing so UniqueFd cannot close it a second time.
    if (::close(fd_.release()) != 0) return fail(Error::last_os());
    return {};
}

}  // namespace brivet
