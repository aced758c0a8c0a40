/*
 * Locates, reads and writes the settings file. prepare_settings_file_in makes sure the data folder
 * exists; when no settings file is there yet, it copies one found beside the executable.
 * load_config reads the text, checks that it is UTF-8, parses it, opens the stored secret and
 * validates the result; a missing file yields the defaults, which are also written out.
 * write_config seals the secret in a copy, serialises it and replaces the file atomically under a
 * process-wide lock. The overloads without a protector use the user's.
 */
#include "config/settings_file.hpp"

#include <sys/stat.h>

#include <mutex>
#include <system_error>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/unicode_text.hpp"
#include "config/data_folder.hpp"
#include "config/secret.hpp"
#include "config/toml_reader.hpp"
#include "config/toml_writer.hpp"
#include "platform/user_dirs.hpp"

namespace brivet {
namespace {

constexpr std::string_view log_target = "brivet::config";

// Every write of the settings file in this process goes through this lock,
// so two saves never interleave their temporary files and renames.
std::mutex& settings_write_mutex() {
    static std::mutex m;
    return m;
}

// The OS error's own text from a file helper's error chain.
std::string os_text(const Error& e) { return e.innermost(); }

}  // namespace

fs::path prepare_settings_file_in(const fs::path& data_folder, const std::optional<fs::path>& executable_folder) {
    std::error_code ec;
    fs::create_directories(data_folder, ec);
    fs::path settings = data_folder / "brivet.toml";
    // Any existing entry counts as present, including a dangling link, so a settings file already
    // in place is never overwritten by adoption.
    if (fs::symlink_status(settings, ec).type() != fs::file_type::not_found) return settings;
    if (!executable_folder) return settings;
    // The current name is tried before the older one. The first copy that succeeds ends the
    // search; a failed copy is logged and the next name is tried.
    for (const char* name : {"brivet.toml", "dulo.toml"}) {
        fs::path candidate = *executable_folder / name;
        if (fs::symlink_status(candidate, ec).type() == fs::file_type::not_found) continue;
        auto bytes = read_file(candidate);
        Result<void> copied = bytes ? write_file_atomic(settings, *bytes) : Result<void>(fail(bytes.error()));
        if (copied) {
            log::info(log_target, "adopted settings from {}", display(candidate));
            break;
        }
        log::warn(log_target, "could not adopt {}: {}", display(candidate), os_text(copied.error()));
    }
    return settings;
}

fs::path prepare_settings_file() {
    return prepare_settings_file_in(data_base_dir() / "com.tamso.brivet", platform::executable_folder());
}

Result<Config> load_config(const fs::path& path, const platform::SecretProtector& protector) {
    auto text = read_file(path);
    if (!text) {
        // Only a missing file gives defaults. If writing them fails, that is logged and the
        // defaults are still returned.
        if (text.error().kind() == ErrorKind::not_found) {
            Config defaults = default_config();
            if (auto w = write_config(defaults, path, protector); !w) {
                log::warn(log_target, "could not write default config: {:#}", w.error());
            }
            return defaults;
        }
        return fail(Error(os_text(text.error())).context(fmt::format("could not read {}", display(path))));
    }
    if (!is_valid_utf8(*text)) {
        return fail(
            Error("stream did not contain valid UTF-8").context(fmt::format("could not read {}", display(path))));
    }
    auto config = parse_config_toml(*text);
    if (!config) return fail(std::move(config.error()).context(fmt::format("{} is not valid TOML", display(path))));
    // A secret that cannot be opened (another user's key, damage) is dropped
    // without a word: the rest of the settings stay usable.
    auto secret = unprotect_secret(config->cloud.secret_access_key, protector);
    config->cloud.secret_access_key = secret ? std::move(*secret) : std::string();
    if (auto valid = validate_config(*config); !valid) return fail(std::move(valid.error()));
    return std::move(*config);
}

Result<void> write_config(const Config& config, const fs::path& path, const platform::SecretProtector& protector) {
    Config copy = config;
    // The secret is sealed in a copy, so the caller's record keeps its plain text.
    auto stored = protect_secret(copy.cloud.secret_access_key, protector);
    if (!stored) return fail(std::move(stored.error()).context("could not encrypt the S3 secret key"));
    copy.cloud.secret_access_key = std::move(*stored);
    auto text = config_to_toml(copy);
    if (!text) return fail(std::move(text.error()).context("serialising config failed"));

    // The lock covers only the file write; sealing and serialising run outside it.
    std::lock_guard lock(settings_write_mutex());
    // Keep the permissions of the file being replaced.
    unsigned mode = 0644;
    struct stat st {};
    // Only the permission bits are kept: a mode of 0100600 gives 0600. A file that does not exist
    // yet gets 0644.
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    if (auto w = write_file_atomic(path, *text, mode); !w) {
        return fail(Error(os_text(w.error())).context(fmt::format("writing {}", display(path))));
    }
    return {};
}

Result<Config> load_config(const fs::path& path) { return load_config(path, *platform::user_secret_protector()); }

Result<void> write_config(const Config& config, const fs::path& path) {
    return write_config(config, path, *platform::user_secret_protector());
}

}  // namespace brivet
