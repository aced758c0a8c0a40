// Choosing the H.264 encoder: NVENC when the driver offers it, otherwise
// ffmpeg with the best encoder it lists.
#pragma once

#include <memory>
#include <string>

#include "base/error.hpp"
#include "encode/encoder.hpp"
#include "encode/nvenc_opener.hpp"

namespace brivet {

Result<std::unique_ptr<Encoder>> open_encoder(const EncoderSettings& settings,
                                              const std::string& nvenc_library = kNvencLibrary);

}  // namespace brivet
