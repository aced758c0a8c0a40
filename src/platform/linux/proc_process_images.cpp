#include "platform/linux/proc_process_images.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "base/files.hpp"
#include "platform/linux/proc_process_table.hpp"
#include "platform/linux/wine_program_path.hpp"
#include "platform/user_dirs.hpp"

namespace brivet::platform {

namespace fs = std::filesystem;

namespace {

// Empty when the process ended meanwhile: its files then fail to read with
// ESRCH, which a stream iterator would throw out of libstdc++'s file buffer.
std::string read_small(const fs::path& p) { return read_file(p).value_or(""); }

// The Linux path of the Windows program a Wine process runs, through the
// prefix its environment names (WINEPREFIX, else ~/.wine of its HOME). None
// when it cannot be placed: the loader's own path would name every Wine
// program alike.
std::optional<std::string> wine_program_image(const fs::path& dir, const std::string& program) {
    const std::string environ = read_small(dir / "environ");
    fs::path prefix;
    if (auto named = environment_value(environ, "WINEPREFIX"); named && !named->empty()) {
        prefix = *named;
    } else if (auto home = environment_value(environ, "HOME"); home && !home->empty()) {
        prefix = fs::path(*home) / ".wine";
    } else {
        prefix = home_folder() / ".wine";
    }
    std::error_code ec;
    const fs::path cwd = fs::read_symlink(dir / "cwd", ec);
    auto path = wine_unix_path(program, prefix, ec ? fs::path() : cwd);
    if (!path) return std::nullopt;
    return path->string();
}

class ProcProcessImages : public ProcessImages {
public:
    explicit ProcProcessImages(fs::path root) : root_(std::move(root)) {}
    std::optional<std::string> image_path(std::uint32_t pid) override { return proc_image_path(root_, pid); }

private:
    fs::path root_;
};

}  // namespace

std::unique_ptr<ProcessImages> make_proc_process_images(fs::path proc_root) {
    return std::make_unique<ProcProcessImages>(std::move(proc_root));
}

bool runs_this_program(const fs::path& proc_root, std::uint32_t pid) {
    const auto self = proc_image_path(proc_root, static_cast<std::uint32_t>(::getpid()));
    const auto other = proc_image_path(proc_root, pid);
    return self && other && *self == *other;
}

std::optional<std::string> proc_image_path(const fs::path& proc_root, std::uint32_t pid) {
    const fs::path dir = proc_root / std::to_string(pid);
    std::error_code ec;
    auto target = fs::read_symlink(dir / "exe", ec);
    if (ec) return std::nullopt;
    std::string path = target.string();
    if (auto program = wine_program_argument(path, read_small(dir / "cmdline")))
        return wine_program_image(dir, *program);
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() > deleted.size() && path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    if (path.empty()) return std::nullopt;
    return path;
}

std::string proc_exe_name(const fs::path& proc_root, std::uint32_t pid) {
    const fs::path dir = proc_root / std::to_string(pid);
    std::error_code ec;
    auto target = fs::read_symlink(dir / "exe", ec);
    std::string comm = read_small(dir / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return process_exe_name(ec ? std::string() : target.string(), read_small(dir / "cmdline"), comm);
}

}  // namespace brivet::platform
