// Protection of a secret's bytes for the current user, so that a copy of the
// settings file alone does not reveal it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace brivet::platform {

class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // Protected bytes for the plain bytes. Errors never hold the plain bytes.
    virtual Result<std::string> protect(std::string_view plain) const = 0;
    // The plain bytes back; fails when the bytes were protected for another
    // user or key, or were damaged.
    virtual Result<std::string> unprotect(std::string_view protected_bytes) const = 0;
};

// The current user's protector (Linux: AES-256-GCM under a random per-user
// key kept in the user's configuration folder).
std::unique_ptr<SecretProtector> user_secret_protector();

// AES-256-GCM under the 32-byte key in key_file; protect() creates the file
// (mode 0600, exclusively) when it does not exist yet.
std::unique_ptr<SecretProtector> key_file_secret_protector(std::filesystem::path key_file);

}  // namespace brivet::platform
