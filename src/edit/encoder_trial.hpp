// Whether an H.264 encoder that ffmpeg lists can really open here: ffmpeg
// lists hardware encoders (NVENC, AMF, Quick Sync) whether or not the device
// and driver exist. The recorder's trial encode answers it, once per process.
#pragma once

#include <string_view>

namespace brivet::edit {

// True when `encoder` is one of the recorder's candidates and its trial
// encode succeeds.
bool encoder_opens(std::string_view encoder);

}  // namespace brivet::edit
