/*
 * Reads the main group of desktop entries, splits their Exec lines into arguments and walks the
 * applications folders to find installed programs. for_each_desktop_entry drives each lookup: its
 * visitor parses an entry with read_desktop_entry, takes the program from exec_program or TryExec,
 * and stops the walk by answering true.
 */
#include "platform/linux/desktop_entries.hpp"

#include <fstream>

#include "base/search_path.hpp"

namespace brivet::platform {

namespace fs = std::filesystem;

namespace {

// The program file an Exec or TryExec program names: an absolute path as it
// is, a bare name on the search path, by the shared rule of what a program is.
std::optional<fs::path> program_file(const std::string& program, std::string_view search_path) {
    if (program.empty()) return std::nullopt;
    if (program.front() == '/') return is_program_file(program) ? std::optional<fs::path>(program) : std::nullopt;
    return find_program_on_path(search_path, program);
}

class DesktopEntryPrograms final : public InstalledPrograms {
public:
    DesktopEntryPrograms(std::vector<fs::path> data_dirs, std::string search_path)
        : data_dirs_(std::move(data_dirs)), search_path_(std::move(search_path)) {}

    std::optional<std::string> find_program(const std::function<bool(std::string_view)>& matches) override {
        std::optional<std::string> found;
        for_each_desktop_entry(data_dirs_, [&](const fs::path& file) {
            auto entry = read_desktop_entry(file);
            if (!entry) return false;
            // The Exec program is tried before TryExec. matches sees only the file name, so a
            // matching name that is not a program file, or is not on the search path, is skipped
            // and the walk goes on.
            for (const std::string& program : {exec_program(entry->exec), entry->try_exec}) {
                if (program.empty() || !matches(fs::path(program).filename().native())) continue;
                if (auto path = program_file(program, search_path_)) {
                    found = path->string();
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    std::vector<fs::path> data_dirs_;
    std::string search_path_;
};

}  // namespace

std::optional<DesktopEntry> read_desktop_entry(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    DesktopEntry entry;
    bool in_main_group = false;
    std::string line;
    // Keys count only inside [Desktop Entry]; any other group header ends it. A repeated key
    // overwrites the earlier value, and localized keys such as Icon[de] never match.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Spaces around '=' are trimmed, so "Exec = foo" gives key Exec and value foo.
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::string value = line.substr(eq + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        if (key == "Exec") entry.exec = value;
        if (key == "TryExec") entry.try_exec = value;
        if (key == "Icon") entry.icon = value;
    }
    return entry;
}

std::vector<std::string> exec_arguments(std::string_view exec) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < exec.size()) {
        while (i < exec.size() && exec[i] == ' ') ++i;
        if (i == exec.size()) break;
        std::string arg;
        if (exec[i] == '"') {
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                // A backslash keeps the character after it, so the Exec value "my \"app\"" --x
                // gives the arguments my "app" and --x. An unclosed quote runs to the end of the
                // text.
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                arg += exec[i];
            }
            ++i;  // the closing quote
        } else {
            for (; i < exec.size() && exec[i] != ' '; ++i) arg += exec[i];
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::string exec_program(std::string_view exec) {
    const auto args = exec_arguments(exec);
    std::size_t i = 0;
    // After env, words containing '=' or starting with '-' are skipped, so "env LANG=C -i app
    // --flag" gives app.
    if (i < args.size() && (args[i] == "env" || args[i] == "/usr/bin/env")) {
        ++i;
        while (i < args.size() && (args[i].find('=') != std::string::npos || args[i].starts_with("-"))) ++i;
    }
    return i < args.size() ? args[i] : std::string();
}

void for_each_desktop_entry(const std::vector<fs::path>& data_dirs, const std::function<bool(const fs::path&)>& visit) {
    for (const auto& data : data_dirs) {
        std::error_code ec;
        fs::recursive_directory_iterator it(data / "applications", ec);
        if (ec) continue;
        // An iteration error ends this folder only, and the walk goes on with the next data
        // folder.
        for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            // Folders met at depth 2 or deeper are not entered, which bounds how far below
            // applications the walk goes.
            if (it.depth() > 1) it.disable_recursion_pending();
            if (it->path().extension() != ".desktop") continue;
            // A true answer ends the whole walk, including all remaining data folders.
            if (visit(it->path())) return;
        }
    }
}

std::unique_ptr<InstalledPrograms> make_desktop_entry_programs(std::vector<fs::path> data_dirs,
                                                               std::string search_path) {
    return std::make_unique<DesktopEntryPrograms>(std::move(data_dirs), std::move(search_path));
}

}  // namespace brivet::platform
