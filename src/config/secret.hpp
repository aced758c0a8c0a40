// The storage secret's stored form: "dpapi:" followed by the lower-case hex
// of the protected bytes; an empty text means no secret, and a text without
// the prefix is a plain secret typed into the file by hand.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "config/config.hpp"
#include "platform/secret_protector.hpp"

namespace brivet {

inline constexpr std::string_view stored_secret_prefix = "dpapi:";

// Empty and already-prefixed texts pass through; anything else is protected.
Result<std::string> protect_secret(std::string_view plain, const platform::SecretProtector& protector);
// Empty and unprefixed texts pass through; a prefixed text is decoded and
// opened.
Result<std::string> unprotect_secret(std::string_view stored, const platform::SecretProtector& protector);

// What the pages see in place of a stored secret: eight bullets (U+2022).
inline constexpr std::string_view secret_mask = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

// The record for the pages: a stored secret is replaced by the mask.
Config mask_secret(Config config);
// A record from the pages: when its secret is exactly the mask, the stored
// secret is put back.
void restore_masked_secret(CloudConfig& incoming, const CloudConfig& stored);

}  // namespace brivet
