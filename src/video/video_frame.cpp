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
    // libyuv names a little-endian 32-bit word: its "ARGB" is B, G, R, A in
    // memory and its "ABGR" is R, G, B, A.
    const auto to_i420 = src.order == platform::PixelOrder::rgba ? libyuv::ABGRToI420 : libyuv::ARGBToI420;
    to_i420(src.pixels, static_cast<int>(src.pitch), dst.y(), static_cast<int>(dst.width), dst.u(),
            static_cast<int>(dst.chroma_width()), dst.v(), static_cast<int>(dst.chroma_width()), static_cast<int>(cols),
            static_cast<int>(rows));
    if (cols == dst.width && rows == dst.height) return;
    // A smaller source (the screen's mode changed mid-recording) leaves a
    // margin. The slot alternates two pictures, so an untouched margin would
    // flicker between two stale images: make it black.
    const auto blacken = [](uint8_t* plane, uint32_t width, uint32_t height, uint32_t covered_cols,
                            uint32_t covered_rows, uint8_t value) {
        for (uint32_t r = 0; r < height; ++r) {
            const uint32_t from = r < covered_rows ? covered_cols : 0;
            std::memset(plane + size_t{r} * width + from, value, width - from);
        }
    };
    blacken(dst.y(), dst.width, dst.height, cols, rows, kBlackLuma);
    const uint32_t chroma_cols = (cols + 1) / 2;
    const uint32_t chroma_rows = (rows + 1) / 2;
    blacken(dst.u(), dst.chroma_width(), dst.chroma_height(), chroma_cols, chroma_rows, kNeutralChroma);
    blacken(dst.v(), dst.chroma_width(), dst.chroma_height(), chroma_cols, chroma_rows, kNeutralChroma);
}

}  // namespace brivet
