/*
 * Synthesises each cue into a float buffer of kCueSamples samples at kCueRate and turns it into
 * 16-bit PCM WAV. recipe mixes tones that glide in frequency and xorshift noise bursts, some of
 * them through a swept band-pass, at given sample offsets. Every part gets the same
 * attack-and-decay envelope. synthesise_cue then limits the peak and converts to int16, and
 * wav_bytes puts the 44-byte header in front.
 */
#include "sound/cue_synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivet {

namespace {

using Samples = std::vector<float>;
enum class Wave { sine, triangle, square };

constexpr float kRate = static_cast<float>(kCueRate);
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Truncates: 0.035 s at 44,100 Hz gives 1543 samples.
std::size_t sample_count(float duration) { return static_cast<std::size_t>(duration * kRate); }

// Decay over normalised time t in [0, 1), times a short attack that rises from 0 at i = 0 to about
// 0.63 at i = 40, so every part starts from silence.
float envelope(std::size_t i, float t, float decay) {
    return std::exp(-t * decay) * (1.0f - std::exp(-static_cast<float>(i) / 40.0f));
}

Samples tone(Wave wave, float f_start, float f_end, float duration, float amplitude, float decay) {
    std::size_t n = sample_count(duration);
    Samples out(n);
    float phase = 0.0f;  // accumulates without wrapping
    for (std::size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(n);
        // Adds each sample's frequency, a geometric glide from f_start to f_end, so phase counts
        // cycles; f_start must be non-zero.
        phase += f_start * std::pow(f_end / f_start, t) / kRate;
        float v = 0.0f;
        switch (wave) {
            case Wave::sine:
                v = std::sin(kTwoPi * phase);
                break;
            case Wave::triangle:
                // Distance to the nearest whole cycle (0 to 0.5) mapped to -1 to +1.
                v = std::fabs(phase - std::floor(phase + 0.5f)) * 4.0f - 1.0f;
                break;
            case Wave::square:
                v = (phase - std::trunc(phase)) < 0.5f ? 1.0f : -1.0f;
                break;
        }
        out[i] = envelope(i, t, decay) * v * amplitude;
    }
    return out;
}

Samples noise(float duration, float amplitude, float decay, std::uint32_t seed) {
    std::size_t n = sample_count(duration);
    Samples out(n);
    // Xorshift stays at zero from a zero state; forcing the low bit avoids that, so seeds
    // differing only in that bit give the same noise.
    std::uint32_t state = seed | 1u;
    for (std::size_t i = 0; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        float v = static_cast<float>(state) * (1.0f / 4294967296.0f) * 2.0f - 1.0f;
        float t = static_cast<float>(i) / static_cast<float>(n);
        out[i] = envelope(i, t, decay) * v * amplitude;
    }
    return out;
}

// Constant 0 dB peak band-pass whose centre glides from f_start to f_end.
Samples band_pass(const Samples& x, float f_start, float f_end, float q) {
    std::size_t n = x.size();
    Samples y(n);
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        float f = f_start * std::pow(f_end / f_start, static_cast<float>(i) / static_cast<float>(n));
        float w = kTwoPi * f / kRate;
        float alpha = std::sin(w) / (2.0f * q);
        float a0 = 1.0f + alpha;
        // Biquad band-pass recomputed every sample for the moving centre: b0 = alpha, b2 = -alpha,
        // a1 = -2cos w, a2 = 1 - alpha, all divided by a0.
        float yi =
            (alpha / a0) * x[i] - (alpha / a0) * x2 + (2.0f * std::cos(w) / a0) * y1 - ((1.0f - alpha) / a0) * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = yi;
        y[i] = yi;
    }
    return y;
}

void mix(Samples& buffer, const Samples& component, std::size_t offset) {
    // Stops at the buffer's end, so a part placed late is cut off instead of written past it.
    for (std::size_t i = 0; i < component.size() && offset + i < buffer.size(); ++i) buffer[offset + i] += component[i];
}

void wood_tap(Samples& buffer, float f, std::uint32_t seed, float time) {
    std::size_t at = static_cast<std::size_t>(time * kRate);
    mix(buffer, band_pass(noise(0.028f, 0.5f, 10.0f, seed), f, f, 6.0f), at);
    mix(buffer, tone(Wave::triangle, 0.7f * f, 0.45f * f, 0.05f, 0.16f, 8.0f), at);
}

Samples recipe(CueSound cue) {
    // Offsets in the cases below are samples: 2205 is 50 ms and 4410 is 100 ms.
    Samples b(kCueSamples, 0.0f);
    switch (cue) {
        case CueSound::shutter:
            mix(b, band_pass(noise(0.035f, 0.5f, 9.0f, 0x1234), 4200, 4200, 0.7f), 0);
            mix(b, tone(Wave::triangle, 320, 140, 0.07f, 0.34f, 7.0f), 176);
            mix(b, band_pass(noise(0.03f, 0.28f, 9.0f, 0x9876), 2600, 2600, 0.9f), 2205);
            break;
        case CueSound::thump:
            mix(b, band_pass(noise(0.02f, 0.34f, 12.0f, 0x4321), 5200, 5200, 0.6f), 0);
            mix(b, tone(Wave::sine, 210, 48, 0.16f, 0.55f, 5.0f), 0);
            break;
        case CueSound::bloom:
            mix(b, tone(Wave::sine, 1046.5f, 1046.5f, 0.42f, 0.2f, 4.5f), 0);
            mix(b, tone(Wave::sine, 1568, 1568, 0.34f, 0.12f, 5.0f), 529);
            mix(b, tone(Wave::sine, 2093, 2093, 0.2f, 0.06f, 6.0f), 882);
            break;
        case CueSound::wood:
            wood_tap(b, 900, 0x2468, 0.0f);
            wood_tap(b, 1180, 0x1357, 0.075f);
            break;
        case CueSound::swell:
            mix(b, band_pass(noise(0.15f, 0.3f, 0.4f, 0xBEEF), 700, 4200, 1.4f), 0);
            mix(b, band_pass(noise(0.03f, 0.4f, 10.0f, 0xFACE), 3200, 3200, 0.8f), 5071);
            break;
        case CueSound::arcade:
            mix(b, tone(Wave::square, 660, 660, 0.055f, 0.16f, 3.0f), 0);
            mix(b, tone(Wave::square, 990, 990, 0.09f, 0.16f, 4.0f), 2646);
            break;
        case CueSound::error:
            mix(b, tone(Wave::sine, 440, 440, 0.12f, 0.22f, 6.0f), 0);
            mix(b, tone(Wave::sine, 311.1f, 311.1f, 0.2f, 0.22f, 5.0f), 4410);
            break;
    }
    return b;
}

std::int16_t to_pcm16(float s) {
    // NaN becomes silence, and the clamp keeps the value inside int16 before it is truncated
    // toward zero.
    if (std::isnan(s)) return 0;
    float v = std::clamp(s, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(std::trunc(v));
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_u16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

std::vector<std::int16_t> synthesise_cue(CueSound cue) {
    Samples mixbuf = recipe(cue);
    float peak = 0.0f;
    for (float s : mixbuf) {
        if (!std::isnan(s)) peak = std::max(peak, std::fabs(s));
    }
    // Only loud mixes are turned down: a peak of 1.2 gives a gain of 0.95 / 1.2, about 0.79, while
    // a peak at or below 0.95 keeps gain 1.
    float gain = peak > 0.95f ? 0.95f / peak : 1.0f;
    std::vector<std::int16_t> out(mixbuf.size());
    for (std::size_t i = 0; i < mixbuf.size(); ++i) out[i] = to_pcm16(mixbuf[i] * gain * 32767.0f);
    return out;
}

std::string wav_bytes(const std::vector<std::int16_t>& samples) {
    auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + data_size);
    out += "RIFF";
    // The RIFF size counts what follows this field: the 36 remaining header bytes plus the data,
    // 57,330 bytes for kCueSamples.
    put_u32(out, 36 + data_size);
    out += "WAVE";
    out += "fmt ";
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 1);  // mono
    put_u32(out, kCueRate);
    put_u32(out, kCueRate * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    out += "data";
    put_u32(out, data_size);
    for (std::int16_t s : samples) put_u16(out, static_cast<std::uint16_t>(s));
    return out;
}

}  // namespace brivet
