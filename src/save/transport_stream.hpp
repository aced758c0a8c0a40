// An MPEG transport stream of one H.264 picture stream: each access unit goes
// out as one PES packet stamped with its presentation and decoding time (the
// same: pictures are never reordered) and the program clock, so a reader
// sees every picture at the moment it was captured instead of at a constant
// rate. The times must rise strictly from picture to picture.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace brivet {

// The clock of the stream's time stamps: 90 kHz.
inline constexpr int64_t kTransportClock = 90'000;

class TransportStreamWriter {
public:
    // `sink` receives whole 188-byte packets, many at a time.
    explicit TransportStreamWriter(std::function<Result<void>(std::span<const uint8_t>)> sink);

    // Writes the program tables on the first call, then the access unit
    // (Annex-B bytes) at `pts` (in kTransportClock units, 0 ≤ pts < 2^33).
    Result<void> write_picture(std::span<const uint8_t> access_unit, int64_t pts);
    // Hands what is still buffered to the sink.
    Result<void> finish();

private:
    void put_tables();
    void put_packet_header(uint16_t pid, bool unit_start, uint8_t adaptation_length, uint8_t& counter,
                           std::optional<int64_t> pcr);
    Result<void> flush_if_full();

    std::function<Result<void>(std::span<const uint8_t>)> sink_;
    std::vector<uint8_t> out_;
    uint8_t pat_counter_ = 0;
    uint8_t pmt_counter_ = 0;
    uint8_t video_counter_ = 0;
    bool tables_written_ = false;
};

// The MPEG-2 CRC-32 of the program tables (polynomial 0x04C11DB7, no
// reflection, initial value all ones).
uint32_t mpeg_crc32(std::span<const uint8_t> bytes);

}  // namespace brivet
