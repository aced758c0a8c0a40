// AWS Signature Version 4 for S3, independent of the settings: the inner
// signer takes the host, the canonical URI, the time and the credentials, so
// it can be checked against published examples.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/digest.hpp"

namespace brivet::cloud {

inline constexpr std::string_view empty_payload_sha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct AmzTimestamps {
    std::string date;      // YYYYMMDD
    std::string amz_date;  // YYYYMMDDTHHMMSSZ
};

// The time stamps of a clock reading in seconds since 1970 (UTC); a reading
// before 1970 counts as 1970-01-01T00:00:00Z.
AmzTimestamps amz_timestamps_at(std::int64_t unix_secs);
// The time stamps of the system clock now.
AmzTimestamps amz_timestamps();

// Days since 1970-01-01 of a proleptic Gregorian date (no range checks).
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

// Percent-encodes the UTF-8 bytes: A-Z a-z 0-9 - . _ ~ are kept, "/" is kept
// unless encode_slash, everything else becomes %XX (upper-case hex).
std::string uri_encode(std::string_view text, bool encode_slash);

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Names and values encoded (slashes too), sorted by name then value, joined
// as name=value with "&". An empty list gives "".
std::string canonical_query(const QueryPairs& pairs);

Digest signing_key(std::string_view secret, std::string_view date, std::string_view region, std::string_view service);

struct Credentials {
    std::string access_key_id;      // signed and sent as given
    std::string secret_access_key;  // as given
    std::string region;             // already defaulted by the caller
};

struct SigningInput {
    std::string method;
    std::string host;           // with its port when the endpoint names one
    std::string canonical_uri;  // already encoded
    std::string query;          // canonical query (may be empty)
    std::string payload_hash;   // lower-case hex
    std::optional<std::string> content_type;
};

struct SignedRequest {
    std::string url;
    std::string authorization;
    std::string amz_date;
    std::string content_sha256;
};

// Signs with the headers content-type (when given), host,
// x-amz-content-sha256 and x-amz-date.
SignedRequest sign_at(const SigningInput& in, const Credentials& creds, const AmzTimestamps& time);

// A query-signed GET URL (UNSIGNED-PAYLOAD, only the host header signed).
std::string presign_get_at(std::string_view host, std::string_view canonical_uri, const Credentials& creds,
                           const AmzTimestamps& time, std::uint32_t expires_secs);

}  // namespace brivet::cloud
