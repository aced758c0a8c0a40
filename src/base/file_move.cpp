#include "base/file_move.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/files.hpp"
#include "base/unique_fd.hpp"

namespace brivet {
namespace {

bool source_exists(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// Errors by which a file system says it cannot do an operation at all (as
// opposed to failing this one call).
bool unsupported(int err) {
    return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP || err == EPERM;
}

Result<void> copy_bytes(int in, int out) {
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error::last_os());
        }
        if (n == 0) return {};
        for (ssize_t off = 0; off < n;) {
            ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR) continue;
                return fail(Error::last_os());
            }
            off += w;
        }
    }
}

// Copies a regular file to a new file at target (O_EXCL when not replacing),
// with the source's mode and times, flushed. On failure the partial copy is
// removed. The source stays.
Result<void> copy_file(const fs::path& source, const fs::path& target, bool replace) {
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!in) return fail(Error::last_os());
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return fail(Error::last_os());
    if (!S_ISREG(st.st_mode)) return fail(Error::os(EXDEV));
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (replace ? O_TRUNC : O_EXCL);
    UniqueFd out(::open(target.c_str(), flags, st.st_mode & 07777));
    if (!out) return fail(Error::last_os());
    auto undo = [&](Error e) {
        ::unlink(target.c_str());
        return fail(std::move(e));
    };
    if (auto copied = copy_bytes(in.get(), out.get()); !copied) return undo(std::move(copied.error()));
    // A move keeps the clip's age: retention and the newest-first order use it.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    if (::fsync(out.get()) != 0) return undo(Error::last_os());
    return {};
}

// A hidden name beside target that keeps its ending under ".tmp" (a clip's
// copy is "….mp4.tmp"), so no reader takes the unfinished copy for the real
// file and a leftover is known for what it is.
fs::path temporary_beside(const fs::path& target) {
    return target.parent_path() / ("." + random_name_suffix() + target.extension().native() + ".tmp");
}

// A no-replace move within one file system, by the best means it offers.
Result<MoveOutcome> move_within(const fs::path& source, const fs::path& target) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return MoveOutcome::moved;
    }
    const int err = errno;
    if (err == EEXIST) return MoveOutcome::target_taken;
    if (err == ENOENT && !source_exists(source)) return MoveOutcome::source_missing;
    if (err == EXDEV) return fail(Error::os(err));
    if (!unsupported(err)) return fail(Error::os(err));
    return move_steps::by_link(source, target);
}

}  // namespace

namespace move_steps {

Result<MoveOutcome> by_link(const fs::path& source, const fs::path& target) {
    if (::link(source.c_str(), target.c_str()) == 0) {
        ::unlink(source.c_str());
        return MoveOutcome::moved;
    }
    const int err = errno;
    if (err == EEXIST) return MoveOutcome::target_taken;
    if (err == ENOENT && !source_exists(source)) return MoveOutcome::source_missing;
    if (unsupported(err) || err == EMLINK) return by_claimed_name(source, target);
    return fail(Error::os(err));
}

Result<MoveOutcome> by_claimed_name(const fs::path& source, const fs::path& target) {
    if (!source_exists(source)) return MoveOutcome::source_missing;
    // The empty file is ours alone, so renaming over it replaces nothing
    // anyone else put there.
    UniqueFd claim(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!claim) {
        if (errno == EEXIST) return MoveOutcome::target_taken;
        return fail(Error::last_os());
    }
    claim.reset();
    if (::rename(source.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(target.c_str());
        if (err == ENOENT && !source_exists(source)) return MoveOutcome::source_missing;
        return fail(Error::os(err));
    }
    return MoveOutcome::moved;
}

Result<MoveOutcome> by_copy(const fs::path& source, const fs::path& target) {
    const fs::path temp = temporary_beside(target);
    if (auto copied = copy_file(source, temp, false); !copied) {
        if (copied.error().os_code() == ENOENT && !source_exists(source)) return MoveOutcome::source_missing;
        return fail(std::move(copied.error()));
    }
    auto placed = move_within(temp, target);
    if (!placed || *placed != MoveOutcome::moved) {
        ::unlink(temp.c_str());
        return placed;
    }
    if (::unlink(source.c_str()) != 0) return fail(Error::last_os());
    return MoveOutcome::moved;
}

}  // namespace move_steps

Result<MoveOutcome> move_file_no_replace(const fs::path& source, const fs::path& target) {
    if (!source_exists(source)) return MoveOutcome::source_missing;
    auto moved = move_within(source, target);
    if (!moved && moved.error().os_code() == EXDEV) return move_steps::by_copy(source, target);
    return moved;
}

Result<void> move_file_replacing(const fs::path& source, const fs::path& target) {
    if (!source_exists(source)) return {};
    if (::rename(source.c_str(), target.c_str()) == 0) return {};
    int err = errno;
    if (err != EXDEV) return fail(Error::os(err));
    const fs::path temp = temporary_beside(target);
    if (auto copied = copy_file(source, temp, false); !copied) return copied;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        auto e = Error::last_os();
        ::unlink(temp.c_str());
        return fail(std::move(e));
    }
    if (::unlink(source.c_str()) != 0) return fail(Error::last_os());
    return {};
}

}  // namespace brivet
