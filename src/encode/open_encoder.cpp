#include "encode/open_encoder.hpp"

#include "base/log.hpp"
#include "encode/fallback/ffmpeg_encoder.hpp"

namespace brivet {

Result<std::unique_ptr<Encoder>> open_encoder(const EncoderSettings& settings, const std::string& nvenc_library) {
    // The opener checks the driver but cannot give a session on this
    // platform (see nvenc_opener.hpp), so it always ends in the fallback.
    auto nvenc = open_nvenc(nvenc_library);
    const Error reason = nvenc ? Error("NVENC encode sessions are not available") : nvenc.error();
    log::info("brivet::encode", "NVENC unavailable ({:#}); falling back to ffmpeg", reason);
    auto ff = open_ffmpeg_encoder(settings);
    if (!ff) return fail(std::move(ff.error()));
    return std::unique_ptr<Encoder>(std::move(*ff));
}

}  // namespace brivet
