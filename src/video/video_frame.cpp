#include "video/video_frame.hpp"

#include <libyuv/convert.h>

#include <algorithm>
#include <cstring>

namespace brivet {

VideoFrame VideoFrame::black(uint32_t width, uint32_t height) {
    VideoFrame f;
    f.width = width;
    f.height = height;
    f.bytes.resize(f.byte_size());
    std::memset(f.y(), kBlackLuma, f.luma_size());
    std::memset(f.u(), kNeutralChroma, 2 * f.chroma_size());
    return f;
}

void convert_frame_cropped(const platform::FrameView& src, VideoFrame& dst) {
    const uint32_t cols = std::min(src.width, dst.width);
    const uint32_t rows = std::min(src.height, dst.height);
    if (cols == 0 || rows == 0 || !src.pixels || dst.bytes.size() < dst.byte_size()) return;
    // libyuv's "ARGB" is a little-endian 32-bit word: B, G, R, A in memory.
    libyuv::ARGBToI420(src.pixels, static_cast<int>(src.pitch), dst.y(), static_cast<int>(dst.width), dst.u(),
                       static_cast<int>(dst.chroma_width()), dst.v(), static_cast<int>(dst.chroma_width()),
                       static_cast<int>(cols), static_cast<int>(rows));
}

}  // namespace brivet
