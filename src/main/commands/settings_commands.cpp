// get_config, save_config and pick_folder: the settings as the pages read and
// change them.
#include <cerrno>
#include <system_error>

#include "base/files.hpp"
#include "base/utf8_lossy.hpp"
#include "config/config.hpp"
#include "config/json_form.hpp"
#include "config/restart_needs.hpp"
#include "config/secret.hpp"
#include "config/settings_tables.hpp"
#include "main/app_state.hpp"
#include "main/commands/library_commands.hpp"
#include "main/commands/register.hpp"
#include "main/commands/settings_args.hpp"
#include "platform/folder_picker.hpp"

namespace brivet {
namespace {

using ipc::Answer;

Answer get_config(CommandContext& ctx, const ipc::Args&) {
    auto config = load_config(ctx.state.settings_path);
    if (!config) return ipc::reject(config.error());
    // The stored secret never goes to a page in the clear.
    auto json = config_to_json(mask_secret(std::move(*config)));
    if (!json) return ipc::reject_text(json.error().outermost());
    return ipc::answer_json(*json);
}

// The folder clips go to: the configured one, else the default.
fs::path effective_clip_dir(const Config& config) { return config.clip_dir ? *config.clip_dir : default_clip_dir(); }

Answer save_config(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(config, parse_config_arg(args, "config"));
    AppState& state = ctx.state;

    auto old = load_config(state.settings_path);
    if (!old) return ipc::reject(old.error());
    restore_masked_secret(config.cloud, old->cloud);
    // A record that would stop the next start is refused before anything is written.
    if (auto valid = validate_config(config); !valid) return ipc::reject(valid.error());

    // Against what runs, a restart stays needed until the setting is put
    // back, however many saves come between.
    const Config& running = state.started_with ? *state.started_with : *old;
    std::vector<std::string> needs_restart = restart_needs(running, config);
    std::vector<std::string> warnings;

    if (auto written = write_config(config, state.settings_path); !written) return ipc::reject(written.error());

    if (config.hotkey != old->hotkey) state.send_hotkey_change(config.hotkey);

    const fs::path wanted = effective_clip_dir(config);
    bool live_moved = false;
    bool live_is_wanted = true;
    state.live->update([&](LiveSettings& live) {
        live.cloud = clone_cloud_config(config.cloud);
        if (wanted == live.clip_dir) return;
        std::error_code ec;
        fs::create_directories(wanted, ec);
        if (ec) {
            warnings.push_back(fmt::format("could not create {}: {}", display(wanted), ec.message()));
            live_is_wanted = false;
            return;
        }
        live.clip_dir = wanted;
        live_moved = true;
    });
    // The pipeline writes into the folder it started with.
    const bool capture_elsewhere =
        state.started_with ? live_is_wanted && wanted != effective_clip_dir(*state.started_with) : live_moved;
    if (capture_elsewhere) needs_restart.emplace_back("clip folder (new captures go to the old folder until restart)");

    if (state.on_launch_at_login) {
        if (auto set = state.on_launch_at_login(config.launch_at_login); !set) {
            warnings.push_back(fmt::format("start at login: {:#}", set.error()));
        }
    }
    state.storage_changed();
    if (state.on_retention_after_save) {
        const RetentionSweepRequest sweep{read_clip_dir(state), retention_limits_of(config)};
        std::size_t moved = state.on_retention_after_save(sweep).size();
        if (moved > 0) warnings.push_back(fmt::format("cleanup removed {} old clip{}", moved, moved == 1 ? "" : "s"));
    }

    OrderedJson result = OrderedJson::object();
    result["needs_restart"] = needs_restart;
    result["warnings"] = warnings;
    return ipc::answer_json(result);
}

// The desktop's folder chooser, starting in the current folder. A cancelled
// chooser answers null; one that cannot be shown is a failure the page shows,
// never a silent null (which reads as a cancelled chooser). The chosen path is
// the folder's own name, so it is not trimmed: a name may end in a space.
Answer pick_folder(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(current, args.text("current"));
    auto cannot_open = [](const auto& why) {
        return ipc::reject_text(fmt::format("could not open the folder picker: {}", why));
    };
    if (!ctx.state.folder_picker) return cannot_open("no desktop is running");
    auto picked = ctx.state.folder_picker->pick_folder("Where should Dulo keep clips?", current);
    if (!picked) return cannot_open(fmt::format("{:#}", picked.error()));
    std::optional<std::string> chosen;
    if (*picked) chosen = utf8_lossy(**picked);
    return ipc::ipc_json_optional_string(chosen);
}

}  // namespace

void register_settings_commands(CommandTable& table) {
    table.add({"get_config", Mode::async, get_config});
    table.add({"save_config", Mode::async, save_config});
    table.add({"pick_folder", Mode::blocking, pick_folder});
}

}  // namespace brivet
