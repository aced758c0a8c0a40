// Counting the pictures a video really shows. A recorder that falls behind
// fills its constant frame rate with the picture it already has (ffmpeg's
// constant-rate output pads with copies of the last grab, our pacer encodes
// the latest picture again), so frames are not pictures. Each frame is decoded
// small and grey and compared with the frame before it. A lossy encoder keeps
// refining a picture it is given again, so a frame counts as a new picture
// only where enough of it moved by more than that refinement does.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/process.hpp"

namespace brivet::bench {

// The size frames are compared at, averaged down by area.
constexpr std::uint32_t kCompareWidth = 320;
constexpr std::uint32_t kCompareHeight = 180;
// A pixel changed when its grey level moved by more than this (of 255); a
// picture is new when at least kChangedPixels of its pixels changed.
constexpr int kPixelChange = 24;
constexpr std::size_t kChangedPixels = 16;

inline bool pictures_differ(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after) {
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (std::abs(int{before[i]} - int{after[i]}) > kPixelChange && ++changed >= kChangedPixels) return true;
    }
    return false;
}

// For each frame of `file` in stream order, whether it shows a new picture:
// the first frame always does, every later one when it differs from the
// frame before it. Every frame is decoded, none dropped or repeated; with
// `from_secs`, those before that time of the stream are left out.
inline Result<std::vector<bool>> picture_changes(const std::filesystem::path& file, double from_secs = 0) {
    const std::string from = from_secs > 0 ? fmt::format("trim=start={},", from_secs) : std::string();
    Command decode = command_for("ffmpeg");
    decode.args = {
        "-hide_banner", "-loglevel",
        "error",        "-i",
        file.string(),  "-an",
        "-vf",          fmt::format("{}scale={}:{}:flags=area,format=gray", from, kCompareWidth, kCompareHeight),
        "-fps_mode",    "passthrough",
        "-f",           "rawvideo",
        "pipe:1"};
    auto out = run_process(decode);
    if (!out) return fail(std::move(out.error()).context("could not run ffmpeg to decode " + file.string()));
    if (!out->status.success()) return fail(fmt::format("ffmpeg could not decode {}: {}", file.string(), out->err));
    const std::size_t size = std::size_t{kCompareWidth} * kCompareHeight;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(out->out.data());
    std::vector<bool> changes;
    for (std::size_t at = 0; at + size <= out->out.size(); at += size) {
        changes.push_back(at == 0 || pictures_differ({bytes + at - size, size}, {bytes + at, size}));
    }
    return changes;
}

// How many of the frames [from, to) show a new picture.
inline std::size_t new_pictures(const std::vector<bool>& changes, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to && i < changes.size(); ++i) n += changes[i] ? 1 : 0;
    return n;
}

}  // namespace brivet::bench
