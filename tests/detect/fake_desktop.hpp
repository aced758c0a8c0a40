// Fakes of the detection's neighbours: a desktop whose windows a test sets,
// a process table and image paths given as data, and Roblox place names that
// record what was asked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "detect/place_names.hpp"
#include "platform/app_icons.hpp"
#include "platform/process_images.hpp"
#include "platform/process_table.hpp"
#include "platform/window_system.hpp"

namespace brivet::testing {

// Answers from public fields a test sets; icons are looked up by the exact executable path string,
// so a path spelled differently gets none.
class FakeWindowSystem : public platform::WindowSystem {
public:
    std::optional<platform::DesktopWindow> active;
    std::vector<platform::DesktopWindow> windows;
    std::map<std::string, platform::RgbaImage> icons;  // by executable path

    std::optional<platform::DesktopWindow> active_window() override { return active; }
    std::vector<platform::DesktopWindow> app_windows() override { return windows; }
    std::optional<platform::RgbaImage> window_icon_for(const std::string& exe_path) override {
        auto it = icons.find(exe_path);
        if (it == icons.end()) return std::nullopt;
        return it->second;
    }
};

// Returns the rows as given, or an error while broken is set, so a test can reach the
// failing-snapshot path.
class FakeProcessTable : public platform::ProcessTable {
public:
    std::vector<platform::ProcessEntry> rows;
    bool broken = false;
    Result<std::vector<platform::ProcessEntry>> snapshot() override {
        if (broken) return fail("no snapshot");
        return rows;
    }
};

// A pid with no entry yields nullopt, standing for a process whose image path cannot be read.
class FakeProcessImages : public platform::ProcessImages {
public:
    std::map<std::uint32_t, std::string> paths;
    std::optional<std::string> image_path(std::uint32_t pid) override {
        auto it = paths.find(pid);
        if (it == paths.end()) return std::nullopt;
        return it->second;
    }
};

// Counts every call, misses included, so a test can check how often the source was consulted.
class FakeIconSource : public platform::AppIconSource {
public:
    std::map<std::string, platform::RgbaImage> icons;
    int asked = 0;
    std::optional<platform::RgbaImage> icon_for_executable(const std::filesystem::path& exe) override {
        ++asked;
        auto it = icons.find(exe.string());
        if (it == icons.end()) return std::nullopt;
        return it->second;
    }
};

// Each override answers from its fields and bumps a counter, so a test can check which lookups
// ran.
class FakePlaces : public detect::PlaceNames {
public:
    std::optional<std::uint64_t> place_id;               // what the logs say
    std::map<std::uint64_t, std::string> known;          // names known without the web
    std::map<std::uint64_t, std::string> web;            // names the web would give
    // Outer empty means store_place_id was never called; an empty inner value means it stored no
    // place.
    std::optional<std::optional<std::uint64_t>> stored;  // last store_place_id
    int scans = 0, resets = 0, web_lookups = 0;

    std::optional<std::uint64_t> find_place_id() override {
        ++scans;
        return place_id;
    }
    void store_place_id(std::optional<std::uint64_t> id) override { stored = id; }
    void reset_place_cache() override { ++resets; }
    // Reads place_id directly, so it does not count as a scan.
    std::optional<std::string> current_place_name(bool allow_web) override {
        if (!place_id) return std::nullopt;
        return lookup_place_name(*place_id, allow_web);
    }
    // Known names answer without the web; web_lookups rises only when the web is allowed and the
    // name is not known, even when web holds no name either.
    std::optional<std::string> lookup_place_name(std::uint64_t id, bool allow_web) override {
        if (auto it = known.find(id); it != known.end()) return it->second;
        if (!allow_web) return std::nullopt;
        ++web_lookups;
        if (auto it = web.find(id); it != web.end()) return it->second;
        return std::nullopt;
    }
};

// Builds w*h pixels of four RGBA bytes each, so 2x2 gives 16 bytes and pixels[0] is the red value.
inline platform::RgbaImage solid_image(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                       std::uint8_t a) {
    platform::RgbaImage img{w, h, {}};
    for (std::uint32_t i = 0; i < w * h; ++i) img.pixels.insert(img.pixels.end(), {r, g, b, a});
    return img;
}

}  // namespace brivet::testing
