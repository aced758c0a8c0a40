// The settings file operations with the secret protector given, for callers
// and tests that choose their own; config.hpp's forms use the user's.
#pragma once

#include "config/config.hpp"
#include "platform/secret_protector.hpp"

namespace brivet {

Result<Config> load_config(const fs::path& path, const platform::SecretProtector& protector);
Result<void> write_config(const Config& config, const fs::path& path, const platform::SecretProtector& protector);

}  // namespace brivet
