// Plays a sound file asynchronously; a new sound cuts off this program's
// previous one. Failures are silent: a cue that cannot play is not an error
// anyone acts on.
#pragma once

#include <filesystem>

namespace brivet::platform {

class CuePlayer {
public:
    virtual ~CuePlayer() = default;
    // Plays the file; may block until the sound ends, so callers run it on a
    // thread of their own.
    virtual void play_file(const std::filesystem::path& wav) = 0;
};

}  // namespace brivet::platform
