// Screen capture on Wayland desktops: the desktop's ScreenCast portal grants
// one monitor, whose pictures arrive on a PipeWire stream in shared memory.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/screen_source.hpp"

namespace brivet::platform {

// `restore_token_file` keeps the user's screen choice between runs.
std::unique_ptr<ScreenSource> make_pipewire_screen_source(std::filesystem::path restore_token_file);

}  // namespace brivet::platform
