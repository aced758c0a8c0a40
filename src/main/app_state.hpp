// The managed application state every command receives: the recorder's
// start-up handle, the settings file path, the settings that change while the
// program runs, the hotkey's registration state and the way to hand a new
// hotkey to the recorder thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "config/config.hpp"
#include "library/retention.hpp"
#include "pipeline/hotkey_status.hpp"
#include "pipeline/paused_flag.hpp"
#include "pipeline/recording_services.hpp"
#include "pipeline/storage_stats.hpp"

namespace brivet {

namespace fs = std::filesystem;

struct Recorder;
namespace platform {
class DragOut;
class FileRevealer;
class FolderPicker;
}  // namespace platform
namespace detect {
class Detection;
}

// The settings that take effect at once when new settings are saved.
struct LiveSettings {
    CloudConfig cloud;
    fs::path clip_dir;  // the live clip folder
};

// LiveSettings behind its read-write lock. Readers copy what they need;
// save_config is the only writer.
class SharedLiveSettings {
public:
    explicit SharedLiveSettings(LiveSettings initial) : value_(std::move(initial)) {}

    LiveSettings read() const {
        std::shared_lock lock(mutex_);
        return value_;
    }
    CloudConfig cloud() const {
        std::shared_lock lock(mutex_);
        return clone_cloud_config(value_.cloud);
    }
    fs::path clip_dir() const {
        std::shared_lock lock(mutex_);
        return value_.clip_dir;
    }
    // Runs f with the write lock held and returns what it returns.
    template <class F>
    auto update(F&& f) {
        std::unique_lock lock(mutex_);
        return std::forward<F>(f)(value_);
    }

private:
    mutable std::shared_mutex mutex_;
    LiveSettings value_;
};

// What the clean-up after a settings save is asked to do: the new limits on
// the live clip folder.
struct RetentionSweepRequest {
    fs::path clip_dir;
    RetentionLimits limits;
};

struct AppState {
    // The recorder's start-up handle; null when no recorder runs (the
    // headless tool and tests).
    std::shared_ptr<Recorder> recorder;
    fs::path settings_path;
    std::shared_ptr<SharedLiveSettings> live = std::make_shared<SharedLiveSettings>(LiveSettings{});
    std::shared_ptr<SharedHotkeyStatus> hotkey = std::make_shared<SharedHotkeyStatus>(HotkeyStatus{});
    // What recording asks of game detection and the cloud settings.
    std::shared_ptr<RecordingServices> recording = std::make_shared<RecordingServices>();
    // The settings the recording pipeline copied at start-up: what only a
    // restart changes is compared with these. Empty where no recorder runs
    // (the headless tool, tests); saves then compare with the file.
    std::optional<Config> started_with;
    std::shared_ptr<detect::Detection> detection;  // game and application detection
    // Whether capture is paused: the recorder's flag where one runs.
    std::shared_ptr<PausedFlag> paused = std::make_shared<PausedFlag>();
    // The storage figures of get_status.
    std::shared_ptr<StorageStatsCache> storage_stats = std::make_shared<StorageStatsCache>();

    // Sending end of the hotkey-change channel to the recorder thread.
    std::mutex hotkey_changes_mutex;
    Sender<std::string> hotkey_changes;

    // Steps of save_config owned by other areas, filled in at start-up; an
    // empty hook is skipped.
    // Writes or removes the login autostart entry.
    std::function<Result<void>(bool enabled)> on_launch_at_login;
    // Runs the clean-up with the new limits; answers the clips moved to the trash.
    std::function<std::vector<fs::path>(const RetentionSweepRequest&)> on_retention_after_save;

    // Desktop services of the clip library: dragging clips out (null when no
    // desktop shell runs) and showing them in the file manager.
    std::shared_ptr<platform::DragOut> drag_out;
    std::shared_ptr<platform::FileRevealer> file_revealer;
    // The desktop's folder chooser (Settings' Browse); null where none can be
    // shown.
    std::shared_ptr<platform::FolderPicker> folder_picker;

    // Empties the cached storage figures: the clip folder changed, so the
    // next get_status computes them afresh.
    void storage_changed() { storage_stats->invalidate(); }

    // Hands a new hotkey text to the recorder thread; a closed channel is ignored.
    void send_hotkey_change(std::string hotkey) {
        std::lock_guard lock(hotkey_changes_mutex);
        (void)hotkey_changes.send(std::move(hotkey));
    }
};

// A copy of the live clip folder.
inline fs::path read_clip_dir(const AppState& state) { return state.live->clip_dir(); }

}  // namespace brivet
