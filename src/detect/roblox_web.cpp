/*
 * Implements fetch_json_over_https: one bounded GET whose body is parsed as JSON, giving none when
 * the request fails or the body is not JSON.
 */
#include "base/http.hpp"
#include "detect/roblox_places.hpp"

namespace brivet::detect {

std::optional<Json> fetch_json_over_https(const std::string& url) {
    http::Request request;
    request.url = url;
    request.timeout = http::lookup_timeout;
    request.max_bytes = http::lookup_max_bytes;
    auto response = http::send_expect_success(request);
    if (!response) return std::nullopt;
    // With exceptions off, this parse marks bad JSON as discarded instead of throwing.
    Json parsed = Json::parse(response->body, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

}  // namespace brivet::detect
