/*
 * Creates and checks a private root folder for temporary files, makes per-use folders inside it
 * with mkdtemp, and removes per-run folders left by processes that are gone. The root comes from
 * XDG_RUNTIME_DIR, else TMPDIR, else /tmp with the user id in its name. It is returned only once
 * it is shown to be a real directory owned by this user with no group or other permissions.
 * TempDir owns its path and removes the whole tree when destroyed or assigned over.
 */
#include "base/temp_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace brivet {

Result<fs::path> private_temp_root_from(const char* xdg_runtime_dir, const char* tmpdir) {
    fs::path root;
    if (xdg_runtime_dir != nullptr && xdg_runtime_dir[0] != '\0') {
        root = fs::path(xdg_runtime_dir) / "brivet";
    } else {
        fs::path base = (tmpdir != nullptr && tmpdir[0] != '\0') ? fs::path(tmpdir) : fs::path("/tmp");
        root = base / fmt::format("brivet-{}", ::getuid());
    }
    auto ctx = fmt::format("could not create {}", root.string());
    // EEXIST is accepted because the folder may remain from an earlier run; the checks that follow
    // decide whether it can be used.
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return fail_os(ctx);
    struct stat st {};
    // lstat does not follow a link, so a link at this name fails the directory check instead of
    // being used.
    if (::lstat(root.c_str(), &st) != 0) return fail_os(ctx);
    if (!S_ISDIR(st.st_mode)) return failf("{} is not a private folder: not a directory", root.string());
    if (st.st_uid != ::getuid()) return failf("{} is not a private folder: owned by another user", root.string());
    // Group or other bits are stripped; e.g. mode 0755 has 0055 set and is changed to 0700.
    if ((st.st_mode & 0077) != 0 && ::chmod(root.c_str(), 0700) != 0) return fail_os(ctx);
    return root;
}

Result<fs::path> private_temp_root() {
    return private_temp_root_from(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"));
}

namespace {

// The pid in a per-run folder's name: "dulo-<pid>" or "dulo-whisper-<pid>-…".
std::optional<long> run_folder_pid(std::string_view name) {
    if (!name.starts_with("dulo-")) return std::nullopt;
    name.remove_prefix(5);
    const bool whisper = name.starts_with("whisper-");
    if (whisper) name.remove_prefix(8);
    // At most 10 digits are read; an eleventh digit then fails the check below.
    std::size_t digits = 0;
    while (digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    // The whole rest for a save's folder; a dash follows in a transcription's.
    if (whisper ? (digits == name.size() || name[digits] != '-') : digits != name.size()) return std::nullopt;
    long pid = 0;
    for (std::size_t i = 0; i < digits; ++i) pid = pid * 10 + (name[i] - '0');
    // 0 is not a process id, so "dulo-0" is skipped.
    return pid > 0 ? std::optional<long>(pid) : std::nullopt;
}

}  // namespace

std::size_t remove_abandoned_run_folders(const fs::path& root, const std::function<bool(long pid)>& is_live_run) {
    std::size_t removed = 0;
    std::error_code ec;
    // Iteration stops at the first error, so a missing root gives 0.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        const auto pid = run_folder_pid(entry.filename().native());
        // Skips names that are not run folders, this process's own folder and any the caller
        // reports as live.
        if (!pid || *pid == static_cast<long>(::getpid()) || is_live_run(*pid)) continue;
        struct stat st {};
        // lstat again, so links, non-folders and entries owned by another user are left alone.
        if (::lstat(entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        // remove_all removes links inside without following them.
        std::error_code gone;
        // Counted only when something was removed and no error occurred.
        if (fs::remove_all(entry, gone) > 0 && !gone) ++removed;
    }
    return removed;
}

Result<TempDir> TempDir::create(const std::string& prefix) {
    auto root = private_temp_root();
    if (!root) return fail(root.error());
    // mkdtemp replaces the six X's and creates the folder with mode 0700.
    std::string templ = (*root / (prefix + "XXXXXX")).string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        return fail_os(fmt::format("could not create a folder in {}", root->string()));
    return TempDir(fs::path(buf.data()));
}

TempDir& TempDir::operator=(TempDir&& o) noexcept {
    if (this != &o) {
        std::error_code ec;
        // The folder held before is removed before taking the other's; errors are ignored.
        if (!path_.empty()) fs::remove_all(path_, ec);
        // exchange leaves the source's path empty, so its destructor removes nothing.
        path_ = std::exchange(o.path_, fs::path{});
    }
    return *this;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace brivet
