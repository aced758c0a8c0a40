// The storage endpoint of the cloud settings (host, bucket, region, the
// path-style URLs of the bucket and its objects) and the signing of a storage
// request with those settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cloud/sigv4.hpp"
#include "config/config.hpp"

namespace brivet::cloud {

// The R2 domain that follows the account id in the default host.
inline constexpr std::string_view r2_storage_domain = "r2.cloudflarestorage.com";
// What a blank account id with a blank endpoint gives: a dot and the domain.
std::string bare_r2_suffix();

std::string cloud_host(const CloudConfig& cfg);
std::string cloud_bucket(const CloudConfig& cfg);
// Uploads and storage requests may run: enabled, a bucket, both keys, a host
// that is not the bare R2 suffix.
bool cloud_is_configured(const CloudConfig& cfg);
// The region as stored, or "auto" when empty.
std::string signing_region(const CloudConfig& cfg);
Credentials credentials_of(const CloudConfig& cfg);

std::string bucket_path(const CloudConfig& cfg);
std::string object_path(const CloudConfig& cfg, std::string_view key);
// The URL recorded for an uploaded object: the public base URL and the key,
// else the path-style URL; the key goes in unencoded.
std::string object_url(const CloudConfig& cfg, std::string_view key);

// Signs a request to the endpoint now.
SignedRequest sign_request(const CloudConfig& cfg, std::string_view method, std::string_view canonical_uri,
                           const QueryPairs& pairs, std::string_view payload_hash,
                           std::optional<std::string_view> content_type);

}  // namespace brivet::cloud
