// The share commands: share links of the share registry, share options and
// share targets, and posts to a Discord channel.
#include "config/config.hpp"
#include "main/app_state.hpp"
#include "main/commands/register.hpp"
#include "platform/opener.hpp"
#include "share/discord.hpp"
#include "share/share_link.hpp"
#include "share/share_targets.hpp"
#include "shell/app_handle.hpp"

namespace brivet {

namespace {

namespace fs = std::filesystem;

// The closure reads the live cloud settings each time it is called rather than taking one copy
// now. It holds the state by reference, so it must not outlive the AppState.
std::function<CloudConfig()> cloud_in_force(const AppState& state) {
    return [&state] { return state.live->cloud(); };
}

ipc::Answer share_link(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(path, args.text("path"));
    // The path argument is used as given. The answer is the link as one JSON string, or the
    // error's chain as a rejection.
    auto url = share::share_link(fs::path(path), share::share_registry_origin(), cloud_in_force(ctx.state));
    return url ? ipc::ipc_json_string(*url) : ipc::reject(url.error());
}

// Options depend on both the settings file, reloaded on each call, and the live cloud settings. A
// settings file that does not load rejects the call.
ipc::Answer share_options(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(path, args.text("path"));
    auto config = load_config(ctx.state.settings_path);
    if (!config) return ipc::reject(config.error());
    const CloudConfig cloud = ctx.state.live->cloud();
    return ipc::answer_json(share::share_options_to_json(share::share_options(fs::path(path), *config, cloud)));
}

ipc::Answer share_discord(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(path, args.text("path"));
    BRIVET_ARG(message, args.text("message"));
    // The webhook comes from the settings file, read again on each call, so a newly saved webhook
    // is used at once.
    auto config = load_config(ctx.state.settings_path);
    if (!config) return ipc::reject(config.error());
    auto notice = share::share_discord(fs::path(path), message, config->discord_webhook, cloud_in_force(ctx.state));
    return notice ? ipc::ipc_json_string(*notice) : ipc::reject(notice.error());
}

ipc::Answer share_to_target(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(path, args.text("path"));
    BRIVET_ARG(templ, args.text("template"));
    platform::Opener* opener = ctx.app.opener();
    // Without an opener, the share fails with a "could not open" error instead of doing nothing.
    auto open = [opener](const std::string& url) -> Result<void> {
        if (opener == nullptr) return failf("could not open {}", url);
        return opener->open(url);
    };
    auto shared = share::share_to_target(fs::path(path), templ, cloud_in_force(ctx.state), open);
    return shared ? ipc::answer_null() : ipc::reject(shared.error());
}

}  // namespace

// Every share command except share_options runs on the long-job pool, so slow transfers queue only
// behind each other.
void register_share_commands(CommandTable& table) {
    table.add({"share_link", Mode::long_job, share_link});
    table.add({"share_options", Mode::async, share_options});
    table.add({"share_discord", Mode::long_job, share_discord});
    table.add({"share_to_target", Mode::long_job, share_to_target});
}

}  // namespace brivet
