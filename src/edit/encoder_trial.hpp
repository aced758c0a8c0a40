// Whether an H.264 encoder that ffmpeg lists can really open here: ffmpeg
// lists hardware encoders (NVENC, AMF, Quick Sync) whether or not the device
// and driver exist. A short trial encode of a few black frames answers it;
// the answer is kept for the life of the process.
#pragma once

#include <string>
#include <vector>

namespace brivet::edit {

// Runs (once per encoder name) a trial encode of a few frames into the null
// muxer with the encoder's own arguments.
bool encoder_opens(const std::string& encoder, const std::vector<std::string>& encoder_args);

}  // namespace brivet::edit
