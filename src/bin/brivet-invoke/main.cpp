// brivet-invoke NAME 'JSON-ARGS' [--events FILE]
//
// Runs one command through the program's real command table and dispatcher
// with a headless application handle, and prints the JSON answer on standard
// output (exit 0) or the rejection text on standard error (exit 1). Settings
// come from the same settings file the program uses. With --events, the
// events and overlay notices the command produced are written to FILE as JSON
// lines. Used by the system tests; not shipped to users.
#include <cstdio>
#include <future>
#include <string>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "detect/detection.hpp"
#include "main/app_state.hpp"
#include "main/commands/register.hpp"
#include "main/dispatcher.hpp"
#include "main/headless_state.hpp"
#include "main/restart.hpp"
#include "main/service_wiring.hpp"
#include "platform/linux/autostart_xdg.hpp"
#include "platform/linux/gtk_folder_picker.hpp"
#include "platform/linux/linux_detection_services.hpp"
#include "platform/linux/xdg_file_revealer.hpp"
#include "shell/recorded_app.hpp"

namespace {

int usage() {
    std::fputs("usage: brivet-invoke NAME ['JSON-ARGS'] [--events FILE]\n", stderr);
    return 2;
}

void write_events(const brivet::RecordedApp& app, const std::string& file) {
    std::string lines;
    for (const auto& e : app.events()) {
        brivet::OrderedJson j;
        j["window"] = e.window;
        j["event"] = e.event;
        j["payload"] = brivet::OrderedJson::parse(e.payload);
        lines += brivet::to_json_text(j) + "\n";
    }
    for (const auto& o : app.overlays()) {
        brivet::OrderedJson j;
        j["window"] = "overlay";
        j["event"] = brivet::page_event_name(brivet::PageEvent::overlay_show);
        j["payload"] = brivet::overlay_payload_json(o);
        lines += brivet::to_json_text(j) + "\n";
    }
    (void)brivet::write_file_atomic(file, lines);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brivet;
    log::write_to_stderr();
    log::install();
    if (argc < 2) return usage();
    std::string name = argv[1];
    std::string args_text = "{}";
    std::string events_file;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--events" && i + 1 < argc) {
            events_file = argv[++i];
        } else if (i == 2) {
            args_text = a;
        } else {
            return usage();
        }
    }
    auto args = parse_json_strict(args_text);
    if (!args) {
        std::fprintf(stderr, "brivet-invoke: the arguments are not JSON: %s\n", args.error().chained().c_str());
        return 2;
    }

    auto state = make_headless_state(std::make_shared<XdgAutostart>());
    if (!state) {
        std::fprintf(stderr, "Error: %s\n", state.error().chained().c_str());
        return 1;
    }
    // No desktop shell runs here, so there is no drag source, and the folder
    // chooser, which needs the shell's GTK loop, fails as it would without
    // one; revealing a file goes through the file manager as in the program.
    (*state)->file_revealer = std::make_shared<platform::XdgFileRevealer>();
    (*state)->folder_picker = std::make_shared<platform::GtkFolderPicker>();
    (*state)->detection = detect::make_detection(platform::make_linux_detection_services());
    connect_recording_services(**state);
    RecordedApp app;
    CommandTable table;
    register_all_commands(table);
    Dispatcher dispatcher(table, **state, app);

    std::promise<ipc::Answer> answered;
    auto answer = answered.get_future();
    ipc::Invocation inv{name, std::move(*args), false, "main"};
    if (!dispatcher.invoke_handler(inv, [&](ipc::Answer a) { answered.set_value(std::move(a)); })) {
        std::fprintf(stderr, "%s\n", Dispatcher::not_found_text(name).c_str());
        return 1;
    }
    auto result = answer.get();
    if (!events_file.empty()) write_events(app, events_file);
    // The command's worker may still be unwinding after it answered: end
    // without destructors, so the state it uses stays alive until the process
    // is gone.
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().c_str());
        end_process(1);
    }
    std::printf("%s\n", result->c_str());
    end_process(0);
}
