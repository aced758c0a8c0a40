/*
 * Scans an H.264 Annex-B access unit for start codes and copies out every SPS and PPS NAL unit
 * together with its start code, so the replay buffer can keep the newest parameter sets. Each NAL
 * unit runs from its start code to the next one, or to the end of the data.
 */
#include "buffer/stream_headers.hpp"

#include <vector>

namespace brivet {

namespace {

struct StartCode {
    size_t offset;
    size_t length;  // 3 or 4
};

// A zero byte in front of 00 00 01 belongs to the start code.
std::vector<StartCode> find_start_codes(std::span<const uint8_t> d) {
    std::vector<StartCode> codes;
    size_t j = 0;
    while (j + 3 <= d.size()) {
        // The four-byte form is tested first, so 00 00 00 01 is recorded once with length 4 and
        // not as 00 00 01 one byte later.
        if (j + 4 <= d.size() && d[j] == 0 && d[j + 1] == 0 && d[j + 2] == 0 && d[j + 3] == 1) {
            codes.push_back({j, 4});
            j += 4;
        } else if (d[j] == 0 && d[j + 1] == 0 && d[j + 2] == 1) {
            codes.push_back({j, 3});
            j += 3;
        } else {
            ++j;
        }
    }
    return codes;
}

}  // namespace

std::optional<Bytes> extract_stream_headers(std::span<const uint8_t> data) {
    const auto codes = find_start_codes(data);
    Bytes out;
    bool sps = false;
    bool pps = false;
    for (size_t i = 0; i < codes.size(); ++i) {
        const size_t begin = codes[i].offset;
        const size_t payload = begin + codes[i].length;
        const size_t end = i + 1 < codes.size() ? codes[i + 1].offset : data.size();
        // A start code with nothing after it is skipped, so the type byte is never read past the
        // unit.
        if (payload >= end) continue;
        // The low five bits of the first NAL byte are the unit type.
        const uint8_t type = data[payload] & 0x1F;
        if (type != 7 && type != 8) continue;
        (type == 7 ? sps : pps) = true;
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(begin),
                   data.begin() + static_cast<std::ptrdiff_t>(end));
    }
    // A unit with only one of the two yields nothing, so it does not replace stored headers.
    if (!sps || !pps) return std::nullopt;
    return out;
}

}  // namespace brivet
