// The program's private temporary folder: $XDG_RUNTIME_DIR/brivet, else
// ${TMPDIR:-/tmp}/brivet-<uid>, mode 0700 and owned by this user. Every
// temporary name of the program lives inside it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "base/error.hpp"

namespace brivet {

namespace fs = std::filesystem;

// Creates the root when missing; refuses one owned by another user, one that
// is not a directory, or one that others can enter.
Result<fs::path> private_temp_root();
// As above, from explicit environment values (for tests).
Result<fs::path> private_temp_root_from(const char* xdg_runtime_dir, const char* tmpdir);

// Removes the per-run folders that runs which ended without cleaning up left
// in the root: "dulo-<pid>" and "dulo-whisper-<pid>-…", when the process of
// that pid is no live run of this program (`is_live_run`; our own pid always
// counts as live). Only real folders owned by this user go, and nothing
// behind a symbolic link is followed. Answers how many went.
std::size_t remove_abandoned_run_folders(const fs::path& root, const std::function<bool(long pid)>& is_live_run);

// A fresh folder "<root>/<prefix>XXXXXX" made with mkdtemp, removed with its
// contents when the owner goes out of scope (unless released).
class TempDir {
public:
    static Result<TempDir> create(const std::string& prefix);
    TempDir(TempDir&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
    TempDir& operator=(TempDir&& o) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const fs::path& path() const { return path_; }
    fs::path release() { return std::exchange(path_, fs::path{}); }

private:
    explicit TempDir(fs::path p) : path_(std::move(p)) {}
    fs::path path_;
};

}  // namespace brivet
