// The program's entry point: start-up in its fixed order, then the desktop
// shell's event loop until the process exits.
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "base/named_thread.hpp"
#include "base/temp_dir.hpp"
#include "config/config.hpp"
#include "detect/detection.hpp"
#include "instance/single_instance.hpp"
#include "main/app_setup.hpp"
#include "main/app_state.hpp"
#include "main/background_workers.hpp"
#include "main/recorder_startup.hpp"
#include "main/restart.hpp"
#include "main/service_wiring.hpp"
#include "platform/linux/crash_report.hpp"
#include "platform/linux/gtk_drag_out.hpp"
#include "platform/linux/gtk_folder_picker.hpp"
#include "platform/linux/instance_lock_linux.hpp"
#include "platform/linux/linux_detection_services.hpp"
#include "platform/linux/proc_process_images.hpp"
#include "platform/linux/xdg_file_revealer.hpp"
#include "shell/embedded_files.hpp"
#include "shell/window_specs.hpp"

namespace brivet {
namespace {

// Prints the whole error chain after "Error: " and exits with code 1, unlike fatal_stop's 101;
// end_process skips static destructors.
[[noreturn]] void fail_start_up(const Error& error) {
    std::fprintf(stderr, "Error: %s\n", error.chained().c_str());
    end_process(1);
}

// A run that was killed leaves its temporary folders behind (a save's can
// hold minutes of sound); they go at the next start. A folder whose process
// still runs this program is kept.
void remove_folders_of_ended_runs() {
    // With no private temporary root there is nothing to clean, and start-up goes on quietly.
    auto root = private_temp_root();
    if (!root) return;
    // Each leftover folder's pid is narrowed to uint32 for the /proc lookup that decides whether
    // it is kept.
    const auto removed = remove_abandoned_run_folders(
        *root, [](long pid) { return platform::runs_this_program("/proc", static_cast<std::uint32_t>(pid)); });
    if (removed > 0) log::info("brivet", "removed {} temporary folders of earlier runs", removed);
}

// The application context: the windows the shell creates at start-up, built
// on a thread with an 8 MiB stack.
std::vector<platform::WindowSpec> build_application_context() {
    // The throw is caught on the big-stack thread and becomes exit code 101.
    if (!read_embedded("/index.html")) throw std::runtime_error("the main page is not embedded");
    return {main_window_spec()};
}

// Runs build_application_context on its own pthread with a stack of 8u << 20 = 8,388,608 bytes,
// then joins it, so the caller waits as for a plain call.
std::vector<platform::WindowSpec> application_context_on_big_stack() {
    struct Job {
        std::vector<platform::WindowSpec> windows;
        bool failed = false;
    } job;
    // std::thread cannot set a stack size, hence the raw pthread attributes.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u << 20);
    pthread_t thread;
    int err = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* j = static_cast<Job*>(p);
            name_this_thread("app-context");
            // No exception may leave the thread function, so failures become the failed flag for
            // the joining thread.
            try {
                j->windows = build_application_context();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "the application context failed during creation: %s\n", e.what());
                j->failed = true;
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    // pthread_create returns an error number instead of setting errno; nonzero means no thread
    // exists to join.
    if (err != 0) fatal_stop("unable to create thread with 8MiB stack");
    // Job lives on this stack, and only after the join is it safe to read.
    pthread_join(thread, nullptr);
    if (job.failed) end_process(101);
    return std::move(job.windows);
}

int run(int argc, char** argv) {
    // Logging comes first so that every later step can log, and the crash report writes to the
    // log's descriptor.
    if (!log::install()) fatal_stop("Unable to install global subscriber");
    platform::install_crash_report(log::output_descriptor());

    auto instance = std::make_unique<LinuxInstanceLock>();
    // A true answer ends this run at once with exit code 0, before any cleanup, settings or
    // capture work.
    if (acquire_single_instance(*instance)) return 0;
    // Runs only after the instance check, so a run that returned there removes nothing.
    remove_folders_of_ended_runs();

    fs::path settings_path = prepare_settings_file();
    auto config = load_config(settings_path);
    // A settings file that does not load ends start-up with exit code 1.
    if (!config) fail_start_up(config.error());

    // An unset clip folder falls back to the default; a folder that cannot be created is ignored
    // and does not stop start-up.
    fs::path clip_dir = config->clip_dir ? *config->clip_dir : default_clip_dir();
    std::error_code ignored;
    fs::create_directories(clip_dir, ignored);

    // The sender goes into state->hotkey_changes and the receiver goes to the recorder thread; the
    // status starts with the configured hotkey, "registering" as its error text and ok false.
    auto [hotkey_tx, hotkey_rx] = make_channel<std::string>();
    auto hotkey = std::make_shared<SharedHotkeyStatus>(HotkeyStatus{config->hotkey, "registering", false});

    // start_recorder blocks until the capture thread reports its start-up, so the recorder exists
    // before AppState is filled.
    auto recording = start_recorder(*config, std::move(hotkey_rx), hotkey);
    if (!recording) fail_start_up(recording.error());

    // The same LiveSettings, a cloned cloud configuration and the resolved clip folder, is shared
    // by the background workers and AppState.
    auto live = std::make_shared<SharedLiveSettings>(LiveSettings{clone_cloud_config(config->cloud), clip_dir});
    // A thread that cannot be spawned surfaces as std::system_error and becomes fatal exit code
    // 101.
    try {
        start_background_workers(live, settings_path);
    } catch (const std::system_error&) {
        fatal_stop("failed to spawn thread");
    }
    auto state = std::make_shared<AppState>();
    state->recorder = recording->recorder;
    // paused is the recorder's own flag, shared, not a copy.
    state->paused = recording->recorder->paused;
    state->started_with = *config;
    state->settings_path = settings_path;
    state->live = live;
    state->hotkey = hotkey;
    state->hotkey_changes = std::move(hotkey_tx);
    state->file_revealer = std::make_shared<platform::XdgFileRevealer>();
    state->drag_out = std::make_shared<platform::GtkDragOut>();
    state->folder_picker = std::make_shared<platform::GtkFolderPicker>();
    state->detection = detect::make_detection(platform::make_linux_detection_services());
    // Must follow the detection line, because it reads state->detection to decide what to connect.
    connect_recording_services(*state);

    // The windows are built only after the recorder and AppState are ready.
    std::vector<platform::WindowSpec> declared = application_context_on_big_stack();

    std::vector<std::string> args(argv, argv + argc);
    // The recording, the instance lock and the arguments move into the shell; its successful value
    // is the process exit code.
    auto shell_run = run_desktop_shell(
        DesktopStart{state, std::move(*recording), *config, std::move(instance), std::move(args), std::move(declared)});
    if (!shell_run) fail_start_up(shell_run.error());
    return *shell_run;
}

}  // namespace
}  // namespace brivet

// run's result goes to end_process, which flushes and exits without running static destructors, so
// main never returns normally.
int main(int argc, char** argv) { brivet::end_process(brivet::run(argc, argv)); }
