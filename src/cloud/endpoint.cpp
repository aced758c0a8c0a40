/*
 * Derives the storage host and bucket from the cloud settings; the endpoint field may hold a
 * scheme, a host and a bucket path. These feed the path-style bucket and object paths, the
 * recorded object URL and sign_request, which fills a SigningInput and signs it with the current
 * time.
 */
#include "cloud/endpoint.hpp"

#include "base/unicode_text.hpp"

namespace brivet::cloud {

namespace {

std::string_view trimmed(const std::string& s) { return trim_unicode_space(s); }

std::string_view without_scheme(std::string_view s) {
    if (s.starts_with("https://")) return s.substr(8);
    if (s.starts_with("http://")) return s.substr(7);
    return s;
}

}  // namespace

std::string bare_r2_suffix() { return "." + std::string(r2_storage_domain); }

std::string cloud_host(const CloudConfig& cfg) {
    std::string_view endpoint = trimmed(cfg.endpoint);
    // A blank endpoint gives the account id followed by ".r2.cloudflarestorage.com"; if the
    // account id is blank too, only the bare suffix is left, and cloud_is_configured rejects it.
    if (endpoint.empty()) return std::string(trimmed(cfg.account_id)) + bare_r2_suffix();
    endpoint = without_scheme(endpoint);
    std::string_view host = trim_unicode_space(endpoint.substr(0, endpoint.find('/')));
    while (host.ends_with('.')) host.remove_suffix(1);
    return std::string(host);
}

std::string cloud_bucket(const CloudConfig& cfg) {
    if (std::string_view bucket = trimmed(cfg.bucket); !bucket.empty()) return std::string(bucket);
    std::string_view rest = without_scheme(trimmed(cfg.endpoint));
    auto slash = rest.find('/');
    // An endpoint without a path names no bucket, so this returns empty.
    if (slash == std::string_view::npos) return {};
    std::string_view piece = rest.substr(slash + 1);
    piece = piece.substr(0, piece.find('/'));
    piece = piece.substr(0, piece.find('?'));
    return std::string(trim_unicode_space(piece));
}

bool cloud_is_configured(const CloudConfig& cfg) {
    if (!cfg.enabled) return false;
    if (cloud_bucket(cfg).empty()) return false;
    if (trimmed(cfg.access_key_id).empty() || trimmed(cfg.secret_access_key).empty()) return false;
    const std::string host = cloud_host(cfg);
    return !host.empty() && host != bare_r2_suffix();
}

// The region is used untrimmed; only an empty one becomes "auto".
std::string signing_region(const CloudConfig& cfg) { return cfg.region.empty() ? "auto" : cfg.region; }

Credentials credentials_of(const CloudConfig& cfg) {
    return Credentials{cfg.access_key_id, cfg.secret_access_key, signing_region(cfg)};
}

// Slashes in the bucket name are encoded, while object_path keeps a key's slashes as path
// separators.
std::string bucket_path(const CloudConfig& cfg) { return "/" + uri_encode(cloud_bucket(cfg), true); }

std::string object_path(const CloudConfig& cfg, std::string_view key) {
    return bucket_path(cfg) + "/" + uri_encode(key, false);
}

std::string object_url(const CloudConfig& cfg, std::string_view key) {
    if (!cfg.public_base_url.empty()) {
        std::string_view base = cfg.public_base_url;
        while (base.ends_with('/')) base.remove_suffix(1);
        return std::string(base) + "/" + std::string(key);
    }
    return "https://" + cloud_host(cfg) + "/" + cloud_bucket(cfg) + "/" + std::string(key);
}

SignedRequest sign_request(const CloudConfig& cfg, std::string_view method, std::string_view canonical_uri,
                           const QueryPairs& pairs, std::string_view payload_hash,
                           std::optional<std::string_view> content_type) {
    SigningInput in;
    in.method = method;
    in.host = cloud_host(cfg);
    in.canonical_uri = canonical_uri;
    in.query = canonical_query(pairs);
    in.payload_hash = payload_hash;
    if (content_type) in.content_type = std::string(*content_type);
    // The timestamps are taken at this call, so the request must be sent soon after signing.
    return sign_at(in, credentials_of(cfg), amz_timestamps());
}

}  // namespace brivet::cloud
