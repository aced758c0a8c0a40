#include "platform/linux/proc_process_table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/files.hpp"

namespace brivet::platform {
namespace {

namespace fs = std::filesystem;

// The part after the last '/' or '\'.
std::string last_component(std::string_view path) {
    auto cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool is_wine_loader(std::string_view name) {
    static constexpr std::array<std::string_view, 6> loaders = {
        "wine", "wine64", "wine-preloader", "wine64-preloader", "wineloader", "wine-loader",
    };
    return std::find(loaders.begin(), loaders.end(), name) != loaders.end();
}

std::vector<std::string> split_cmdline(const std::string& raw) {
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < raw.size()) {
        auto end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        args.emplace_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

// A process may end while its files are read; the read then fails with
// ESRCH, which must be an empty answer, not an exception (a stream iterator
// would throw it out of libstdc++'s file buffer).
std::optional<std::string> read_small_file(const fs::path& path) {
    auto text = read_file(path);
    if (!text) return std::nullopt;
    return std::move(*text);
}

// The parent id from /proc/<pid>/stat: "pid (comm) state ppid ...". The
// command name may itself hold spaces and parentheses, so the fields are
// read after the last ')'.
std::optional<std::uint32_t> parent_from_stat(std::string_view stat) {
    auto close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    // " S 1234 ..."
    auto state_begin = rest.find_first_not_of(' ');
    if (state_begin == std::string_view::npos) return std::nullopt;
    auto ppid_begin = rest.find(' ', state_begin);
    if (ppid_begin == std::string_view::npos) return std::nullopt;
    ++ppid_begin;
    std::uint32_t ppid = 0;
    auto [ptr, ec] = std::from_chars(rest.data() + ppid_begin, rest.data() + rest.size(), ppid);
    if (ec != std::errc()) return std::nullopt;
    return ppid;
}

class ProcProcessTable : public ProcessTable {
public:
    explicit ProcProcessTable(fs::path root) : root_(std::move(root)) {}

    Result<std::vector<ProcessEntry>> snapshot() override {
        std::error_code ec;
        fs::directory_iterator it(root_, ec);
        if (ec) return fail(Error::os(ec.value()).context(fmt::format("could not list {}", root_.string())));
        std::vector<ProcessEntry> rows;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const std::string name = it->path().filename().string();
            std::uint32_t pid = 0;
            auto [ptr, perr] = std::from_chars(name.data(), name.data() + name.size(), pid);
            if (perr != std::errc() || ptr != name.data() + name.size()) continue;
            // A process that ends during the walk loses its files: skip it.
            auto stat = read_small_file(it->path() / "stat");
            if (!stat) continue;
            auto ppid = parent_from_stat(*stat);
            if (!ppid) continue;
            std::string exe_target;
            std::error_code link_ec;
            auto target = fs::read_symlink(it->path() / "exe", link_ec);
            if (!link_ec) exe_target = target.string();
            std::string cmdline = read_small_file(it->path() / "cmdline").value_or("");
            std::string comm = read_small_file(it->path() / "comm").value_or("");
            if (!comm.empty() && comm.back() == '\n') comm.pop_back();
            rows.push_back({pid, *ppid, process_exe_name(exe_target, cmdline, comm)});
        }
        if (ec) return fail(Error::os(ec.value()).context(fmt::format("could not list {}", root_.string())));
        std::sort(rows.begin(), rows.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
        return rows;
    }

private:
    fs::path root_;
};

}  // namespace

namespace {

std::string without_deleted_mark(std::string exe) {
    // The kernel marks an executable replaced on disk with " (deleted)".
    constexpr std::string_view deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
    return exe;
}

}  // namespace

std::optional<std::string> wine_program_argument(const std::string& exe_target, const std::string& cmdline) {
    std::vector<std::string> args = split_cmdline(cmdline);
    const std::string name = last_component(without_deleted_mark(exe_target));
    if (!is_wine_loader(name) && (args.empty() || !is_wine_loader(last_component(args.front())))) return std::nullopt;
    // Wine rewrites its command line so the first argument is the Windows
    // program's path; when it still names the loader, the program follows.
    std::size_t first = 0;
    while (first < args.size() && is_wine_loader(last_component(args[first]))) ++first;
    if (first >= args.size() || args[first].empty()) return std::nullopt;
    return args[first];
}

std::string process_exe_name(const std::string& exe_target, const std::string& cmdline, const std::string& comm) {
    if (auto program = wine_program_argument(exe_target, cmdline)) {
        std::string windows_name = last_component(*program);
        if (!windows_name.empty()) return windows_name;
    }
    std::string name = last_component(without_deleted_mark(exe_target));
    if (name.empty()) {
        std::vector<std::string> args = split_cmdline(cmdline);
        if (!args.empty()) name = last_component(args.front());
    }
    if (!name.empty()) return name;
    return comm;
}

std::unique_ptr<ProcessTable> make_proc_process_table(std::filesystem::path proc_root) {
    return std::make_unique<ProcProcessTable>(std::move(proc_root));
}

}  // namespace brivet::platform
