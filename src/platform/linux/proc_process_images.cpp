#include "platform/linux/proc_process_images.hpp"

#include <fstream>
#include <iterator>

#include "platform/linux/proc_process_table.hpp"

namespace brivet::platform {

namespace fs = std::filesystem;

namespace {

std::string read_small(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), {});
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

std::optional<std::string> proc_image_path(const fs::path& proc_root, std::uint32_t pid) {
    std::error_code ec;
    auto target = fs::read_symlink(proc_root / std::to_string(pid) / "exe", ec);
    if (ec) return std::nullopt;
    std::string path = target.string();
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
