// The window, overlay, debug, restart, URL and sound-preview commands.
#include <cstdlib>
#include <cstring>

#include "base/files.hpp"
#include "base/unicode_text.hpp"
#include "config/data_folder.hpp"
#include "main/commands/register.hpp"
#include "platform/cue_player.hpp"
#include "platform/opener.hpp"
#include "platform/window_host.hpp"
#include "shell/app_handle.hpp"
#include "shell/debug_log.hpp"
#include "shell/web_url.hpp"
#include "sound/cues.hpp"

namespace brivet {

namespace {

using ipc::Answer;

// The calling window, when the call comes from one that can be commanded.
Result<platform::WindowHost*> calling_window(CommandContext& ctx) {
    // Rejects when there is no window host, when the call names no window, or when the host does
    // not know the named window.
    platform::WindowHost* windows = ctx.app.windows();
    if (windows == nullptr || ctx.window.empty() || !windows->has_window(ctx.window)) {
        return fail("this command must come from a window");
    }
    return windows;
}

// Each failure is passed on as its outermost message only, not the whole chain.
Answer window_request(CommandContext& ctx, platform::WindowOp op) {
    auto windows = calling_window(ctx);
    if (!windows) return ipc::reject_text(windows.error().outermost());
    auto done = (*windows)->window_op(ctx.window, op);
    if (!done) return ipc::reject_text(done.error().outermost());
    return ipc::answer_null();
}

// Reads the current state first and then sends the opposite operation. If the read fails, nothing
// is sent to the window.
Answer toggle_maximize(CommandContext& ctx) {
    auto windows = calling_window(ctx);
    if (!windows) return ipc::reject_text(windows.error().outermost());
    auto maximized = (*windows)->is_maximized(ctx.window);
    if (!maximized) return ipc::reject_text(maximized.error().outermost());
    auto done =
        (*windows)->window_op(ctx.window, *maximized ? platform::WindowOp::unmaximize : platform::WindowOp::maximize);
    if (!done) return ipc::reject_text(done.error().outermost());
    return ipc::answer_null();
}

// Plays nothing; the cue file is still made, so a later play is instant.
class SilentCuePlayer : public platform::CuePlayer {
public:
    // Ignores the file it is handed.
    void play_file(const std::filesystem::path&) override {}
};

Answer preview_sound(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(name, args.text("name"));
    // One shared player serves every call without a desktop cue player, so play_cue still runs and
    // still writes the cue file.
    static SilentCuePlayer silent;
    platform::CuePlayer* player = ctx.app.cue_player();
    // Cue files live under the data folder's "cues" subfolder, and the name argument is mapped
    // through cue_from_name.
    play_cue(player != nullptr ? *player : silent, data_dir() / "cues", cue_from_name(name));
    return ipc::answer_null();
}

Answer open_url(CommandContext& ctx, const ipc::Args& args) {
    BRIVET_ARG(url, args.text("url"));
    // The web-URL check comes before the opener is looked at, so a non-web URL is refused even
    // when no opener exists.
    if (!is_web_url(url)) return ipc::reject_text("refusing to open a non-web URL");
    platform::Opener* opener = ctx.app.opener();
    if (opener == nullptr) return ipc::reject_text("could not open " + url);
    auto opened = opener->open(url);
    if (!opened) return ipc::reject(opened.error());
    return ipc::answer_null();
}

bool autoedit_requested() {
    // True only when the variable is set and its value is valid UTF-8.
    const char* value = std::getenv("DULO_AUTOEDIT");
    return value != nullptr && is_valid_utf8(std::string_view(value, std::strlen(value)));
}

}  // namespace

void register_shell_commands(CommandTable& table) {
    // Each window operation is captured by value in its handler. The table is captured by
    // reference only while registration runs.
    auto window_command = [&table](const char* name, platform::WindowOp op) {
        table.add({name, Mode::sync, [op](CommandContext& ctx, const ipc::Args&) { return window_request(ctx, op); }});
    };
    // Every window and overlay command is sync, so it runs on the thread that received the call.
    window_command("window_close", platform::WindowOp::request_close);
    window_command("window_minimize", platform::WindowOp::minimize);
    window_command("window_start_drag", platform::WindowOp::start_move_drag);
    table.add({"window_toggle_maximize", Mode::sync,
               [](CommandContext& ctx, const ipc::Args&) { return toggle_maximize(ctx); }});

    table.add({"overlay_ready", Mode::sync, [](CommandContext& ctx, const ipc::Args&) {
                   ctx.app.overlay_ready();
                   return ipc::answer_null();
               }});
    table.add({"overlay_hide", Mode::sync, [](CommandContext& ctx, const ipc::Args&) {
                   ctx.app.hide_overlay();
                   return ipc::answer_null();
               }});
    // Width and height go through Args::u32, so a negative, fractional or oversized value is
    // rejected before the overlay is touched.
    table.add({"overlay_resize", Mode::sync, [](CommandContext& ctx, const ipc::Args& args) -> Answer {
                   BRIVET_ARG(width, args.u32("width"));
                   BRIVET_ARG(height, args.u32("height"));
                   ctx.app.resize_overlay(width, height);
                   return ipc::answer_null();
               }});

    table.add({"restart_app", Mode::sync, [](CommandContext& ctx, const ipc::Args&) {
                   // The rejection reaches the page only when restart returns, which is the case
                   // where no restart can be made.
                   ctx.app.restart();  // does not return where a restart is possible
                   return ipc::reject_text("restart is not available without the desktop shell");
               }});
    // The msg argument is appended as given to the debug log.
    table.add({"debug_log", Mode::sync, [](CommandContext&, const ipc::Args& args) -> Answer {
                   BRIVET_ARG(msg, args.text("msg"));
                   append_debug_log(msg);
                   return ipc::answer_null();
               }});
    table.add({"debug_autoedit", Mode::sync,
               [](CommandContext&, const ipc::Args&) { return ipc::answer_bool(autoedit_requested()); }});

    // Both commands are async, so opening a browser or writing a cue file never holds the thread
    // the call arrived on.
    table.add({"open_url", Mode::async, open_url});
    table.add({"preview_sound", Mode::async, preview_sound});
}

}  // namespace brivet
