#include "save/transport_stream.hpp"

#include <algorithm>

namespace brivet {

namespace {

constexpr size_t kPacketSize = 188;
constexpr size_t kPayloadSize = kPacketSize - 4;
constexpr uint16_t kPmtPid = 0x1000;
constexpr uint16_t kVideoPid = 0x0100;
constexpr uint8_t kStreamTypeH264 = 0x1b;
constexpr size_t kFlushAt = size_t{1} << 20;

void put_u16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}

void put_u32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

// A section's long header up to its payload; the length is patched by
// close_section.
std::vector<uint8_t> open_section(uint8_t table_id, uint16_t id_extension) {
    std::vector<uint8_t> s{table_id, 0, 0};
    put_u16(s, id_extension);
    s.push_back(0xc1);  // version 0, current
    s.push_back(0);     // section number
    s.push_back(0);     // last section number
    return s;
}

void close_section(std::vector<uint8_t>& s) {
    const uint16_t length = static_cast<uint16_t>(s.size() - 3 + 4);  // after the length field, with the CRC
    s[1] = static_cast<uint8_t>(0xb0 | (length >> 8));
    s[2] = static_cast<uint8_t>(length);
    put_u32(s, mpeg_crc32(s));
}

constexpr uint64_t kTimeMask = (uint64_t{1} << 33) - 1;
// The adaptation field that carries a PCR: length, flags, six PCR bytes.
constexpr size_t kPcrAdaptation = 8;

// A 33-bit time stamp in the PES header's five bytes, after the 4-bit prefix.
void put_time_stamp(std::vector<uint8_t>& out, uint8_t prefix, int64_t t) {
    const uint64_t p = static_cast<uint64_t>(t) & kTimeMask;
    out.push_back(static_cast<uint8_t>((prefix << 4) | ((p >> 29) & 0x0e) | 1));
    out.push_back(static_cast<uint8_t>(p >> 22));
    out.push_back(static_cast<uint8_t>(((p >> 14) & 0xfe) | 1));
    out.push_back(static_cast<uint8_t>(p >> 7));
    out.push_back(static_cast<uint8_t>(((p << 1) & 0xfe) | 1));
}

// The PES header of a picture: no length (allowed for video), and both its
// presentation and its decoding time, which are the same (no picture is
// reordered), so a reader never has to guess the decoding time.
std::vector<uint8_t> pes_header(int64_t time) {
    std::vector<uint8_t> h{0x00, 0x00, 0x01, 0xe0, 0x00, 0x00, 0x80, 0xc0, 0x0a};
    put_time_stamp(h, 0x3, time);
    put_time_stamp(h, 0x1, time);
    return h;
}

}  // namespace

uint32_t mpeg_crc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xffffffffu;
    for (uint8_t b : bytes) {
        crc ^= uint32_t{b} << 24;
        for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

TransportStreamWriter::TransportStreamWriter(std::function<Result<void>(std::span<const uint8_t>)> sink)
    : sink_(std::move(sink)) {
    out_.reserve(kFlushAt + kPacketSize * 4);
}

void TransportStreamWriter::put_packet_header(uint16_t pid, bool unit_start, uint8_t adaptation_length,
                                              uint8_t& counter, std::optional<int64_t> pcr) {
    out_.push_back(0x47);
    out_.push_back(static_cast<uint8_t>((unit_start ? 0x40 : 0x00) | (pid >> 8)));
    out_.push_back(static_cast<uint8_t>(pid));
    const uint8_t control = adaptation_length > 0 ? 0x30 : 0x10;
    out_.push_back(static_cast<uint8_t>(control | (counter & 0x0f)));
    counter = static_cast<uint8_t>((counter + 1) & 0x0f);
    if (adaptation_length > 0) {
        // adaptation_length counts the length byte itself: one byte is only
        // the length (0), more carry a flags byte, the PCR when there is one,
        // and stuffing.
        out_.push_back(static_cast<uint8_t>(adaptation_length - 1));
        if (adaptation_length > 1) {
            size_t used = 2;
            out_.push_back(pcr ? 0x10 : 0x00);
            if (pcr) {
                // The base in 33 bits, six reserved bits, a zero extension.
                const uint64_t base = static_cast<uint64_t>(*pcr) & kTimeMask;
                out_.push_back(static_cast<uint8_t>(base >> 25));
                out_.push_back(static_cast<uint8_t>(base >> 17));
                out_.push_back(static_cast<uint8_t>(base >> 9));
                out_.push_back(static_cast<uint8_t>(base >> 1));
                out_.push_back(static_cast<uint8_t>(((base & 1) << 7) | 0x7e));
                out_.push_back(0x00);
                used += 6;
            }
            out_.insert(out_.end(), adaptation_length - used, 0xff);
        }
    }
}

void TransportStreamWriter::put_tables() {
    auto put_section = [this](uint16_t pid, const std::vector<uint8_t>& section, uint8_t& counter) {
        put_packet_header(pid, true, 0, counter, std::nullopt);
        out_.push_back(0);  // pointer field
        out_.insert(out_.end(), section.begin(), section.end());
        out_.insert(out_.end(), kPayloadSize - 1 - section.size(), 0xff);
    };
    std::vector<uint8_t> pat = open_section(0x00, 1);
    put_u16(pat, 1);  // program number
    put_u16(pat, static_cast<uint16_t>(0xe000 | kPmtPid));
    close_section(pat);
    put_section(0, pat, pat_counter_);

    std::vector<uint8_t> pmt = open_section(0x02, 1);
    put_u16(pmt, static_cast<uint16_t>(0xe000 | kVideoPid));  // PCR PID
    put_u16(pmt, 0xf000);                                     // no program descriptors
    pmt.push_back(kStreamTypeH264);
    put_u16(pmt, static_cast<uint16_t>(0xe000 | kVideoPid));
    put_u16(pmt, 0xf000);  // no stream descriptors
    close_section(pmt);
    put_section(kPmtPid, pmt, pmt_counter_);
}

Result<void> TransportStreamWriter::flush_if_full() {
    if (out_.size() < kFlushAt) return {};
    auto r = sink_(out_);
    out_.clear();
    return r;
}

Result<void> TransportStreamWriter::write_picture(std::span<const uint8_t> access_unit, int64_t pts) {
    if (!tables_written_) {
        put_tables();
        tables_written_ = true;
    }
    const auto header = pes_header(pts);
    // The PES header and the access unit, cut into packet payloads. The
    // first packet carries the program clock (equal to the picture's time)
    // in its adaptation field; the last is filled up with stuffing.
    size_t header_left = header.size();
    size_t data_at = 0;
    bool first = true;
    while (header_left > 0 || data_at < access_unit.size()) {
        const size_t left = header_left + (access_unit.size() - data_at);
        const size_t payload = std::min(left, kPayloadSize - (first ? kPcrAdaptation : 0));
        put_packet_header(kVideoPid, first, static_cast<uint8_t>(kPayloadSize - payload), video_counter_,
                          first ? std::optional<int64_t>(pts) : std::nullopt);
        size_t room = payload;
        if (header_left > 0) {
            const size_t n = std::min(room, header_left);
            out_.insert(out_.end(), header.end() - static_cast<ptrdiff_t>(header_left),
                        header.end() - static_cast<ptrdiff_t>(header_left - n));
            header_left -= n;
            room -= n;
        }
        out_.insert(out_.end(), access_unit.begin() + static_cast<ptrdiff_t>(data_at),
                    access_unit.begin() + static_cast<ptrdiff_t>(data_at + room));
        data_at += room;
        first = false;
        if (auto r = flush_if_full(); !r) return r;
    }
    return {};
}

Result<void> TransportStreamWriter::finish() {
    if (out_.empty()) return {};
    auto r = sink_(out_);
    out_.clear();
    return r;
}

}  // namespace brivet
