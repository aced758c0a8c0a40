/*
 * Finds a compiled-in file by exact key and decompresses its Brotli bytes into a new string on
 * every read. It also names a page's media type from the key's ending.
 */
#include "shell/embedded_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace brivet {

namespace {

// Streams the decoder: each call gets at most 4096 new input bytes and a fresh 4096-byte output
// buffer, and whatever it produced is appended. For example, 10000 stored bytes go in as pieces of
// 4096, 4096 and 1808.
std::optional<std::string> decompress(const unsigned char* data, std::size_t size) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;
    std::string out;
    constexpr std::size_t kChunk = 4096;
    unsigned char buffer[kChunk];
    const uint8_t* next_in = data;
    std::size_t avail_in = 0;
    std::size_t remaining = size;
    for (;;) {
        if (avail_in == 0 && remaining > 0) {  // feed the input in 4 KiB pieces
            avail_in = std::min(kChunk, remaining);
            remaining -= avail_in;
        }
        uint8_t* next_out = buffer;
        std::size_t avail_out = kChunk;
        BrotliDecoderResult r =
            BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<char*>(buffer), kChunk - avail_out);
        // Any other result, such as needing more output room or more input that is still left,
        // loops back round.
        if (r == BROTLI_DECODER_RESULT_SUCCESS) return out;
        if (r == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
        // The input is used up but the stream is not finished, so the stored bytes are truncated.
        // Returning here stops the loop from spinning forever.
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && avail_in == 0 && remaining == 0) return std::nullopt;
    }
}

}  // namespace

// Scans linearly, and the first entry whose key matches exactly is decompressed.
std::optional<std::string> read_embedded(std::string_view key) {
    for (const auto& f : embedded_files()) {
        if (key == f.key) return decompress(f.data, f.size);
    }
    return std::nullopt;
}

// The match is case-sensitive, so ".HTML" falls through to application/octet-stream.
std::string page_media_type(std::string_view key) {
    if (key.ends_with(".html")) return "text/html";
    if (key.ends_with(".js")) return "text/javascript";
    if (key.ends_with(".css")) return "text/css";
    if (key.ends_with(".png")) return "image/png";
    if (key.ends_with(".svg")) return "image/svg+xml";
    if (key.ends_with(".json")) return "application/json";
    return "application/octet-stream";
}

}  // namespace brivet
