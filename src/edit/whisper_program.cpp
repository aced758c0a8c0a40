/*
 * Locates the whisper.cpp command-line program. find_whisper_program asks the PATH first, trying
 * "whisper-cli" before "whisper-cpp", and only then looks under the data folder with
 * find_whisper_cli. That search walks folders depth-first with an explicit stack, and the order
 * among siblings is whatever directory_iterator yields.
 */
#include "edit/whisper_program.hpp"

#include <string>
#include <vector>

#include "base/ascii_text.hpp"
#include "base/search_path.hpp"
#include "base/unicode_text.hpp"

namespace brivet::edit {
namespace fs = std::filesystem;

std::optional<fs::path> find_on_path(std::string_view path_value) {
    for (std::string_view name : {"whisper-cli", "whisper-cpp"}) {
        if (auto found = find_program_on_path(path_value, name)) return found;
    }
    return std::nullopt;
}

std::optional<fs::path> find_whisper_cli(const fs::path& base) {
    if (is_program_file(base / "bin" / "whisper-cli")) return base / "bin" / "whisper-cli";
    std::optional<fs::path> last_main;
    std::vector<fs::path> stack = {base};
    while (!stack.empty()) {
        fs::path folder = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        // A folder that cannot be opened is skipped silently, as is a failed step of its
        // iteration.
        fs::directory_iterator it(folder, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code type_ec;
            // symlink_status: a link to a folder is not entered, so a loop of
            // links cannot keep the walk going.
            auto status = it->symlink_status(type_ec);
            if (type_ec) continue;
            if (fs::is_directory(status)) {
                stack.push_back(it->path());
                continue;
            }
            // The name is converted lossily to UTF-8 so the ASCII case-insensitive comparison
            // works on any file name.
            const std::string name = utf8_lossy_by_sequence(it->path().filename().string());
            if (!is_program_file(it->path())) continue;
            if (eq_ignore_ascii_case(name, "whisper-cli")) return it->path();
            // A later "main" replaces an earlier one, but any "whisper-cli" met in the walk
            // returns at once.
            if (eq_ignore_ascii_case(name, "main")) last_main = it->path();
        }
    }
    return last_main;
}

std::optional<fs::path> find_whisper_program(const fs::path& base) {
    if (auto found = find_on_path(current_search_path())) return found;
    return find_whisper_cli(base);
}

}  // namespace brivet::edit
