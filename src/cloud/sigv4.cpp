/*
 * Implements AWS Signature Version 4 for the "s3" service. A canonical request is hashed into a
 * string to sign, which is signed with a key derived by a chain of HMACs over date, region and
 * service. sign_at puts the signature in an Authorization header, and presign_get_at puts it in
 * the query of a GET URL. The timestamps come from Unix seconds through a civil-from-days
 * conversion, and days_from_civil does the reverse for listing times.
 */
#include "cloud/sigv4.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "base/http.hpp"

namespace brivet::cloud {

namespace {

constexpr std::string_view algorithm = "AWS4-HMAC-SHA256";

std::string scope_of(const AmzTimestamps& time, std::string_view region) {
    // Gives "<date>/<region>/s3/aws4_request"; the same scope goes into the signing key, the
    // string to sign and the credential.
    return fmt::format("{}/{}/s3/aws4_request", time.date, region);
}

std::string signature_of(const std::string& canonical_request, const Credentials& creds, const AmzTimestamps& time,
                         const std::string& scope) {
    // The string to sign is four lines: algorithm, full timestamp, scope and the hex hash of the
    // canonical request.
    const std::string to_sign =
        fmt::format("{}\n{}\n{}\n{}", algorithm, time.amz_date, scope, sha256_hex(canonical_request));
    const Digest key = signing_key(creds.secret_access_key, time.date, creds.region, "s3");
    return to_hex(hmac_sha256(as_bytes(key), to_sign));
}

}  // namespace

std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Howard Hinnant's algorithm, valid for the whole proleptic calendar.
    y -= m <= 2 ? 1 : 0;
    // Subtracting 399 before dividing rounds negative years down, so each era spans exactly 400
    // years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Months are shifted so that March is 0 and February is last, which puts the leap day at the
    // end of the year.
    const std::int64_t mp = (m + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The shift makes the Unix epoch day 0 and earlier days negative.
    return era * 146097 + doe - 719468;
}

AmzTimestamps amz_timestamps_at(std::int64_t unix_secs) {
    // Times before 1970 are clamped to the epoch.
    if (unix_secs < 0) unix_secs = 0;
    const std::int64_t days = unix_secs / 86400;
    // For example, 90061 seconds is day 1 with 3661 seconds left, which is written as "T010101Z".
    const std::int64_t secs = unix_secs % 86400;
    // civil_from_days (Hinnant).
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    AmzTimestamps t;
    t.date = fmt::format("{:04}{:02}{:02}", year, month, day);
    // The date is "YYYYMMDD" and amz_date adds "THHMMSSZ".
    t.amz_date = fmt::format("{}T{:02}{:02}{:02}Z", t.date, secs / 3600, secs / 60 % 60, secs % 60);
    return t;
}

AmzTimestamps amz_timestamps() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return amz_timestamps_at(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::string uri_encode(std::string_view text, bool encode_slash) { return http::percent_encode(text, !encode_slash); }

std::string canonical_query(const QueryPairs& pairs) {
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(pairs.size());
    // Names and values are encoded, '/' included, before sorting, because the signature requires
    // the order of the encoded strings.
    for (const auto& [name, value] : pairs) encoded.emplace_back(uri_encode(name, true), uri_encode(value, true));
    // Pairs are compared by name, then by value, so repeated names come out in a fixed order.
    std::stable_sort(encoded.begin(), encoded.end());
    std::string out;
    for (const auto& [name, value] : encoded) {
        // No pairs give an empty query, and sign_at then leaves '?' out of the URL.
        if (!out.empty()) out.push_back('&');
        out += name;
        out.push_back('=');
        out += value;
    }
    return out;
}

Digest signing_key(std::string_view secret, std::string_view date, std::string_view region, std::string_view service) {
    // Each step's digest keys the next HMAC: date, region, service, then "aws4_request".
    const std::string k0 = "AWS4" + std::string(secret);
    const Digest k1 = hmac_sha256(k0, date);
    const Digest k2 = hmac_sha256(as_bytes(k1), region);
    const Digest k3 = hmac_sha256(as_bytes(k2), service);
    return hmac_sha256(as_bytes(k3), "aws4_request");
}

SignedRequest sign_at(const SigningInput& in, const Credentials& creds, const AmzTimestamps& time) {
    std::string headers;
    std::string signed_headers;
    // content-type is signed only when given; it sorts before "host", matching the sorted order
    // the header list needs.
    if (in.content_type) {
        headers += fmt::format("content-type:{}\n", *in.content_type);
        signed_headers = "content-type;";
    }
    headers +=
        fmt::format("host:{}\nx-amz-content-sha256:{}\nx-amz-date:{}\n", in.host, in.payload_hash, time.amz_date);
    signed_headers += "host;x-amz-content-sha256;x-amz-date";

    // The header block ends with a newline, so a blank line separates it from the signed-header
    // list.
    const std::string canonical_request = fmt::format("{}\n{}\n{}\n{}\n{}\n{}", in.method, in.canonical_uri, in.query,
                                                      headers, signed_headers, in.payload_hash);
    const std::string scope = scope_of(time, creds.region);
    const std::string signature = signature_of(canonical_request, creds, time, scope);

    SignedRequest out;
    // The URL uses the same host, path and query that were signed, so the server rebuilds the same
    // canonical request.
    out.url = "https://" + in.host + in.canonical_uri;
    if (!in.query.empty()) out.url += "?" + in.query;
    out.authorization = fmt::format("{} Credential={}/{}, SignedHeaders={}, Signature={}", algorithm,
                                    creds.access_key_id, scope, signed_headers, signature);
    out.amz_date = time.amz_date;
    out.content_sha256 = in.payload_hash;
    return out;
}

std::string presign_get_at(std::string_view host, std::string_view canonical_uri, const Credentials& creds,
                           const AmzTimestamps& time, std::uint32_t expires_secs) {
    // A player drops the default port of an https address from its Host
    // header, so an endpoint given with ":443" is signed and addressed
    // without it; otherwise every such address would fail its signature.
    if (host.ends_with(":443")) host.remove_suffix(4);
    const std::string scope = scope_of(time, creds.region);
    // The credential, date, expiry and signed headers are part of the signed query; the signature
    // itself is appended after it.
    const std::string query = canonical_query({
        {"X-Amz-Algorithm", std::string(algorithm)},
        {"X-Amz-Credential", creds.access_key_id + "/" + scope},
        {"X-Amz-Date", time.amz_date},
        {"X-Amz-Expires", std::to_string(expires_secs)},
        {"X-Amz-SignedHeaders", "host"},
    });
    const std::string canonical_request =
        fmt::format("GET\n{}\n{}\nhost:{}\n\nhost\nUNSIGNED-PAYLOAD", canonical_uri, query, host);
    const std::string signature = signature_of(canonical_request, creds, time, scope);
    return fmt::format("https://{}{}?{}&X-Amz-Signature={}", host, canonical_uri, query, signature);
}

}  // namespace brivet::cloud
