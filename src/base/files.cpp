/*
 * Reads whole files and writes files either by atomic replacement or by exclusive creation, all
 * over raw POSIX descriptors held in UniqueFd so that an early return closes them. Both writers
 * share write_all, and each removes the file it created when a later step fails. write_file_atomic
 * names its temporary file from random_name_suffix through fitted_file_name, so even a target
 * whose name is near the limit gets a usable temporary name beside it.
 */
#include "base/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "base/file_names.hpp"
#include "base/unique_fd.hpp"

namespace brivet {
namespace {

// Loops because write may take fewer bytes than asked; an interrupted call is retried, and any
// other error ends the loop with errno as the error.
Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error::last_os());
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

}  // namespace

std::string random_name_suffix() {
    // One generator per thread, seeded once, so threads share no state; "{:016x}" pads with zeros
    // to sixteen digits, so 0x2a gives 000000000000002a.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return fmt::format("{:016x}", rng());
}

Result<std::string> read_file(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail_os(fmt::format("could not read {}", display(path)));
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_os(fmt::format("could not read {}", display(path)));
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

Result<void> write_file_atomic(const fs::path& path, std::string_view bytes, unsigned mode) {
    auto context = fmt::format("could not write {}", display(path));
    // Beside the target, within the file name limit however long its name.
    const fs::path tmp =
        path.parent_path() / fitted_file_name(path.filename().native(), ".tmp-" + random_name_suffix());
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd) return fail_os(context);
    auto cleanup_fail = [&](Error e) {
        ::unlink(tmp.c_str());
        return fail(std::move(e).context(context));
    };
    if (auto w = write_all(fd.get(), bytes); !w) return cleanup_fail(w.error());
    // Flushed before the rename so that the file's bytes reach the disk before the target name
    // points at them.
    if (::fsync(fd.get()) != 0) return cleanup_fail(Error::last_os());
    // Closed before the rename; if the rename fails, the temporary file is still removed.
    fd.reset();
    if (::rename(tmp.c_str(), path.c_str()) != 0) return cleanup_fail(Error::last_os());
    return {};
}

Result<void> create_file_exclusive(const fs::path& path, std::string_view bytes, unsigned mode) {
    auto context = fmt::format("could not create {}", display(path));
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd) return fail_os(context);
    // A failed write removes the half-written file, so the name is free again for a later attempt.
    if (auto w = write_all(fd.get(), bytes); !w) {
        ::unlink(path.c_str());
        return fail(std::move(w.error()).context(context));
    }
    return {};
}

Result<void> ctx_could_not_create(Result<void> r, const fs::path& path) {
    return with_context(std::move(r), fmt::format("could not create {}", display(path)));
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace brivet
