// SHA-256 and HMAC-SHA-256 (OpenSSL), and lower-case hex.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace brivet::cloud {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::string_view bytes);
Digest hmac_sha256(std::string_view key, std::string_view message);
std::string to_hex(const Digest& d);
inline std::string sha256_hex(std::string_view bytes) { return to_hex(sha256(bytes)); }
inline std::string_view as_bytes(const Digest& d) { return {reinterpret_cast<const char*>(d.data()), d.size()}; }

// SHA-256 of a file's content, read in pieces. Fails with "could not open {}"
// or "could not read {}" (the path) over the system's error.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace brivet::cloud
