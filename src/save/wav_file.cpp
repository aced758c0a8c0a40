/*
 * Builds a 44-byte RIFF/WAVE header for 32-bit IEEE float samples and writes it to a new file
 * through BufferedFile, followed by the raw sample bytes. wav_header works out every size from the
 * sample count and fails before any file is created when the data would not fit. write_wav writes
 * the header, then the samples, and calls finish last.
 */
#include "save/wav_file.hpp"

#include <bit>
#include <cstring>

#include "save/buffered_file.hpp"

namespace brivet {

namespace {

// RIFF fields are little-endian: least significant byte first.
void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

Result<std::array<uint8_t, 44>> wav_header(uint64_t sample_count, uint16_t channels, uint32_t sample_rate) {
    // sample_count counts every float across all channels, four bytes each.
    const uint64_t data_size = sample_count * 4;
    // The RIFF size field holds data_size + 36, so the limit leaves room for those 36 bytes.
    if (data_size > 0xFFFFFFFFULL - 36) return fail("the clip is too long for a WAV track");
    const uint16_t block_align = static_cast<uint16_t>(channels * 32 / 8);
    std::array<uint8_t, 44> h{};
    std::memcpy(&h[0], "RIFF", 4);
    put_u32(&h[4], static_cast<uint32_t>(data_size + 36));
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put_u32(&h[16], 16);
    // Format tag 3 marks IEEE float samples; 16 is the length of this fmt chunk.
    put_u16(&h[20], 3);
    put_u16(&h[22], channels);
    put_u32(&h[24], sample_rate);
    // Byte rate: for example, 48000 Hz with two channels gives 48000 × 8 = 384000.
    put_u32(&h[28], sample_rate * block_align);
    put_u16(&h[32], block_align);
    put_u16(&h[34], 32);
    std::memcpy(&h[36], "data", 4);
    put_u32(&h[40], static_cast<uint32_t>(data_size));
    return h;
}

Result<void> write_wav(const std::filesystem::path& path, const AudioTrack& track) {
    auto header = wav_header(track.samples.size(), track.channels, track.sample_rate);
    if (!header) return fail(header.error());
    auto file = BufferedFile::create(path);
    if (!file) return fail(file.error());
    if (auto r = file->write(*header); !r) return r;
    // Little-endian IEEE floats are this machine's own layout.
    static_assert(std::endian::native == std::endian::little);
    const auto* bytes = reinterpret_cast<const uint8_t*>(track.samples.data());
    if (auto r = file->write({bytes, track.samples.size() * sizeof(float)}); !r) return r;
    return file->finish();
}

}  // namespace brivet
