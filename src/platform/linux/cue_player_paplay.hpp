// Cue playback through PulseAudio's paplay, started from an argument list.
#pragma once

#include <sys/types.h>

#include <mutex>

#include "platform/cue_player.hpp"

namespace brivet {

class PaplayCuePlayer : public platform::CuePlayer {
public:
    void play_file(const std::filesystem::path& wav) override;

private:
    std::mutex mutex_;
    pid_t current_ = -1;  // the paplay of the cue still playing
};

}  // namespace brivet
