#include "base/temp_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return fail_os(ctx);
    struct stat st{};
    if (::lstat(root.c_str(), &st) != 0) return fail_os(ctx);
    if (!S_ISDIR(st.st_mode)) return failf("{} is not a private folder: not a directory", root.string());
    if (st.st_uid != ::getuid()) return failf("{} is not a private folder: owned by another user", root.string());
    if ((st.st_mode & 0077) != 0 && ::chmod(root.c_str(), 0700) != 0) return fail_os(ctx);
    return root;
}

Result<fs::path> private_temp_root() {
    return private_temp_root_from(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"));
}

Result<TempDir> TempDir::create(const std::string& prefix) {
    auto root = private_temp_root();
    if (!root) return fail(root.error());
    std::string templ = (*root / (prefix + "XXXXXX")).string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) return fail_os(fmt::format("could not create a folder in {}", root->string()));
    return TempDir(fs::path(buf.data()));
}

TempDir& TempDir::operator=(TempDir&& o) noexcept {
    if (this != &o) {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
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
