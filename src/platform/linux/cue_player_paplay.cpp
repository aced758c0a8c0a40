/*
 * Plays each cue by running paplay on the WAV file and waiting for it to end; a mutex-guarded pid
 * remembers the running child so that the next cue can terminate it.
 */
#include "platform/linux/cue_player_paplay.hpp"

#include <signal.h>

#include "base/log.hpp"
#include "base/process.hpp"

namespace brivet {

void PaplayCuePlayer::play_file(const std::filesystem::path& wav) {
    Command cmd{"paplay", {wav.string()}, {}, {}};
    auto child = Child::spawn(cmd, {Stdio::null, Stdio::null, Stdio::null});
    if (!child) {
        log::debug("brivet::sound", "cue not played: {:#}", child.error());
        return;
    }
    {
        // A new cue cuts off the one still playing.
        std::lock_guard lock(mutex_);
        if (current_ > 0) ::kill(current_, SIGTERM);
        current_ = child->pid();
    }
    (void)child->wait();
    std::lock_guard lock(mutex_);
    // The pid is cleared only if no later cue has replaced it, so a newer paplay's pid survives
    // this one finishing.
    if (current_ == child->pid()) current_ = -1;
}

}  // namespace brivet
