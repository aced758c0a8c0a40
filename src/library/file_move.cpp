#include "library/file_move.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.hpp"

namespace brivet {
namespace {

bool source_exists(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// Copies a regular file to a new file (refused when the target exists), with
// the source's mode and times, then removes the source. On failure the
// partial copy is removed.
Result<void> copy_then_remove(const fs::path& source, const fs::path& target, bool replace) {
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!in) return fail(Error::last_os());
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return fail(Error::last_os());
    if (!S_ISREG(st.st_mode)) return fail(Error::os(EXDEV));
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (replace ? O_TRUNC : O_EXCL);
    UniqueFd out(::open(target.c_str(), flags, st.st_mode & 07777));
    if (!out) return fail(Error::last_os());
    auto undo = [&](int err) {
        ::unlink(target.c_str());
        return fail(Error::os(err));
    };
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return undo(errno);
        }
        if (n == 0) break;
        for (ssize_t off = 0; off < n;) {
            ssize_t w = ::write(out.get(), buf + off, static_cast<size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR) continue;
                return undo(errno);
            }
            off += w;
        }
    }
    // A move keeps the clip's age: retention and the newest-first order use it.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    if (::fsync(out.get()) != 0) return undo(errno);
    if (::unlink(source.c_str()) != 0) return fail(Error::last_os());
    return {};
}

}  // namespace

Result<MoveOutcome> move_file_no_replace(const fs::path& source, const fs::path& target) {
    if (!source_exists(source)) return MoveOutcome::source_missing;
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return MoveOutcome::moved;
    }
    int err = errno;
    if (err == EEXIST) return MoveOutcome::target_taken;
    if (err == EINVAL || err == ENOSYS) {
        // A file system without the no-replace flag: a hard link claims the
        // name atomically, then the old name goes.
        if (::link(source.c_str(), target.c_str()) == 0) {
            ::unlink(source.c_str());
            return MoveOutcome::moved;
        }
        err = errno;
        if (err == EEXIST) return MoveOutcome::target_taken;
    }
    if (err == EXDEV) {
        auto copied = copy_then_remove(source, target, false);
        if (!copied) {
            if (copied.error().os_code() == EEXIST) return MoveOutcome::target_taken;
            return fail(std::move(copied.error()));
        }
        return MoveOutcome::moved;
    }
    return fail(Error::os(err));
}

Result<void> move_file_replacing(const fs::path& source, const fs::path& target) {
    if (!source_exists(source)) return {};
    if (::rename(source.c_str(), target.c_str()) == 0) return {};
    int err = errno;
    if (err == EXDEV) return copy_then_remove(source, target, true);
    return fail(Error::os(err));
}

}  // namespace brivet
