// The programs in front and with windows, application icons and the scan of
// installed games, as the settings page uses them to fill its game and audio
// lists.
#include "config/json_form.hpp"
#include "detect/detection.hpp"
#include "detect/installed_games.hpp"
#include "main/app_state.hpp"
#include "main/commands/register.hpp"

namespace brivet {
namespace {

using ipc::Answer;
using DetectBody = Answer (*)(detect::Detection&, const ipc::Args&);

// Runs a body with the program's detection; a state built without it (a
// test's) answers with an error rather than failing on a null pointer.
template <DetectBody body>
Answer with_detection(CommandContext& ctx, const ipc::Args& args) {
    if (!ctx.state.detection) return ipc::reject_text("game detection is not running");
    return body(*ctx.state.detection, args);
}

Answer get_foreground_app(detect::Detection& detection, const ipc::Args&) {
    auto app = detection.foreground_app_for_pages();
    if (!app) return ipc::answer_null();
    return ipc::answer_json(detect::serialize_window_app(*app));
}

Answer get_foreground_title(detect::Detection& detection, const ipc::Args&) {
    return ipc::ipc_json_optional_string(detection.foreground_title());
}

Answer list_windowed_apps(detect::Detection& detection, const ipc::Args&) {
    return ipc::answer_array(detection.windowed_apps(), detect::serialize_window_app);
}

Answer app_icon_for_path(detect::Detection& detection, const ipc::Args& args) {
    BRIVET_ARG(path, args.text("path"));
    auto icon = detection.icon_for_path(path);
    if (!icon) return ipc::reject(icon.error());
    return ipc::ipc_json_string(*icon);
}

Answer app_icon_for_exe(detect::Detection& detection, const ipc::Args& args) {
    BRIVET_ARG(exe, args.text("exe"));
    auto icon = detection.icon_for_exe(exe);
    if (!icon) return ipc::reject(icon.error());
    return ipc::ipc_json_string(*icon);
}

Answer detect_game_apps(CommandContext&, const ipc::Args&) {
    return ipc::answer_array(detect::scan_installed_games(detect::game_scan_roots_from_env()), game_app_to_json);
}

}  // namespace

void register_detect_commands(CommandTable& table) {
    table.add({"get_foreground_app", Mode::async, with_detection<get_foreground_app>});
    table.add({"get_foreground_title", Mode::async, with_detection<get_foreground_title>});
    table.add({"list_windowed_apps", Mode::async, with_detection<list_windowed_apps>});
    table.add({"app_icon_for_path", Mode::lookup, with_detection<app_icon_for_path>});
    table.add({"app_icon_for_exe", Mode::lookup, with_detection<app_icon_for_exe>});
    table.add({"detect_game_apps", Mode::long_job, detect_game_apps});
}

}  // namespace brivet
