// A WindowHost without a desktop that records every request, for tests of
// the shell's logic.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/window_host.hpp"

namespace brivet {

// Every method takes one mutex, so tests can drive it from several threads and read the recorded
// requests afterwards.
class FakeWindowHost : public platform::WindowHost {
public:
    // One recorded emit call. A nullopt label is kept as given.
    struct Emitted {
        std::optional<std::string> label;
        std::string event;
        std::string payload;
    };

    // Only windows added here exist for has_window and for the size, position and op calls. The
    // other calls fail with "no such window".
    void add_window(const std::string& label) {
        std::lock_guard lock(mutex_);
        windows_.insert(label);
    }
    // Sets the answer is_focused gives for this label.
    void set_focused(const std::string& label, bool focused) {
        std::lock_guard lock(mutex_);
        focused_[label] = focused;
    }
    // While set, every is_focused call fails, whatever the label.
    void fail_focus_query(bool fail) {
        std::lock_guard lock(mutex_);
        fail_focus_ = fail;
    }

    bool has_window(const std::string& label) override {
        std::lock_guard lock(mutex_);
        return windows_.count(label) != 0;
    }
    // Only ops on known windows are recorded. maximize and unmaximize also update the state that
    // is_maximized reads, and other ops leave it alone.
    Result<void> window_op(const std::string& label, platform::WindowOp op) override {
        std::lock_guard lock(mutex_);
        if (windows_.count(label) == 0) return fail("no such window");
        ops_.push_back({label, op});
        if (op == platform::WindowOp::maximize) maximized_[label] = true;
        if (op == platform::WindowOp::unmaximize) maximized_[label] = false;
        return {};
    }
    Result<void> set_inner_size(const std::string& label, std::uint32_t w, std::uint32_t h) override {
        std::lock_guard lock(mutex_);
        if (windows_.count(label) == 0) return fail("no such window");
        sizes_.push_back({label, {w, h}});
        return {};
    }
    Result<void> set_position(const std::string& label, std::int32_t x, std::int32_t y) override {
        std::lock_guard lock(mutex_);
        if (windows_.count(label) == 0) return fail("no such window");
        positions_.push_back({label, {x, y}});
        return {};
    }
    // This does not check windows_: a label never set reads false, and operator[] inserts that
    // false into the map.
    Result<bool> is_focused(const std::string& label) override {
        std::lock_guard lock(mutex_);
        if (fail_focus_) return fail("focus unknown");
        return focused_[label];
    }
    // Unknown labels answer false, and nothing but window_op changes this state.
    Result<bool> is_maximized(const std::string& label) override {
        std::lock_guard lock(mutex_);
        return maximized_[label];
    }
    // Every emit is recorded in call order, whether or not the label names a known window.
    void emit(const std::optional<std::string>& label, const std::string& event,
              const std::string& payload_json) override {
        std::lock_guard lock(mutex_);
        emitted_.push_back({label, event, payload_json});
    }
    // Only the last code is kept. exit_code() stays nullopt until exit is called.
    void exit(int code) override {
        std::lock_guard lock(mutex_);
        exit_code_ = code;
    }

    // The accessors return copies made under the lock, so tests can inspect them while other
    // threads keep calling.
    std::vector<std::pair<std::string, platform::WindowOp>> ops() const {
        std::lock_guard lock(mutex_);
        return ops_;
    }
    std::vector<Emitted> emitted() const {
        std::lock_guard lock(mutex_);
        return emitted_;
    }
    std::vector<std::pair<std::string, std::pair<std::uint32_t, std::uint32_t>>> sizes() const {
        std::lock_guard lock(mutex_);
        return sizes_;
    }
    std::vector<std::pair<std::string, std::pair<std::int32_t, std::int32_t>>> positions() const {
        std::lock_guard lock(mutex_);
        return positions_;
    }
    std::optional<int> exit_code() const {
        std::lock_guard lock(mutex_);
        return exit_code_;
    }

private:
    // The mutex is mutable so the const accessors can lock it.
    mutable std::mutex mutex_;
    std::set<std::string> windows_;
    std::map<std::string, bool> focused_;
    std::map<std::string, bool> maximized_;
    bool fail_focus_ = false;
    std::vector<std::pair<std::string, platform::WindowOp>> ops_;
    std::vector<std::pair<std::string, std::pair<std::uint32_t, std::uint32_t>>> sizes_;
    std::vector<std::pair<std::string, std::pair<std::int32_t, std::int32_t>>> positions_;
    std::vector<Emitted> emitted_;
    std::optional<int> exit_code_;
};

}  // namespace brivet
