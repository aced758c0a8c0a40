// An AppHandle without windows that records what it was asked to do; used by
// brivet-invoke and by tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "shell/app_handle.hpp"

namespace brivet {

struct RecordedEvent {
    std::string window;  // empty: every window (a handle's events go to all)
    std::string event;
    std::string payload;  // compact JSON
};

class RecordedApp : public AppHandle {
public:
    void emit_event(PageEvent event, const OrderedJson& payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back({"", std::string(page_event_name(event)), to_json_text(payload)});
    }
    void show_overlay(const OverlayPayload& payload) override {
        std::lock_guard lock(mutex_);
        overlays_.push_back(payload);
    }

    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<OverlayPayload> overlays() const {
        std::lock_guard lock(mutex_);
        return overlays_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> events_;
    std::vector<OverlayPayload> overlays_;
};

}  // namespace brivet
