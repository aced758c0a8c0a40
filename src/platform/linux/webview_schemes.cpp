/*
 * Serves the web views' two URI schemes on the main loop thread. Page requests are answered from
 * the shared PageSource with a fixed security header set, or a 404 when the URI is not under the
 * page origin or the page is missing. Asset requests pass the encoded path and any Range header to
 * answer_asset_request, and its file and body are streamed through a segment stream. Both handlers
 * build their response through finish.
 */
#include "platform/linux/webview_schemes.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "platform/linux/asset_protocol.hpp"
#include "platform/linux/bridge_script.hpp"
#include "platform/linux/c_handles.hpp"
#include "platform/linux/main_loop_thread.hpp"
#include "platform/linux/segment_stream.hpp"

namespace brivet {

namespace {

// The stream is handed over here, so callers create it and do not release it themselves; the
// response keeps what it needs, and both local references are dropped on return.
void finish(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& type,
            GInputStream* stream, gint64 length, const std::vector<std::pair<std::string, std::string>>& headers) {
    const platform::GObjectRef<GInputStream> owned_stream(stream);
    const platform::GObjectRef<WebKitURISchemeResponse> owned_response(webkit_uri_scheme_response_new(stream, length));
    WebKitURISchemeResponse* response = owned_response.get();
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // The header list replaces every header, the content type among them.
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", type.c_str());
    for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
}

// The bytes move into a heap string that the GBytes owns and deletes when the last user lets go,
// so the body is not copied again.
GInputStream* memory_stream(std::string bytes) {
    auto* copy = new std::string(std::move(bytes));
    const platform::GBytesRef b(g_bytes_new_with_free_func(
        copy->data(), copy->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, copy));
    return g_memory_input_stream_new_from_bytes(b.get());
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    platform::assert_on_main_loop_thread();
    const auto& pages = *static_cast<const platform::PageSource*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string prefix = std::string(kPageOrigin) + "/";
    std::optional<std::string> body;
    // Only URIs that start with the page origin and a slash are looked up; any other URI, or a
    // page that read_page does not find, gets the 404 below.
    if (uri != nullptr && path != nullptr && std::string(uri).rfind(prefix, 0) == 0) body = pages.read_page(path);
    std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Security-Policy", page_content_security_policy("brivet:", "brivet-asset:")},
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
    };
    if (!body) {
        // The length 9 is the byte count of "not found".
        finish(request, 404, "Not Found", "text/plain", memory_stream("not found"), 9, headers);
        return;
    }
    auto length = static_cast<gint64>(body->size());
    finish(request, 200, "OK", pages.page_media_type(path), memory_stream(std::move(*body)), length, headers);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    platform::assert_on_main_loop_thread();
    const auto& pages = *static_cast<const platform::PageSource*>(data);
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    std::string prefix = kAssetOrigin;
    // A URI outside the asset origin leaves the encoded path empty, which is still passed on to
    // answer_asset_request; a query or fragment is cut off before that.
    std::string encoded = uri.rfind(prefix, 0) == 0 ? uri.substr(prefix.size()) : std::string();
    if (auto cut = encoded.find_first_of("?#"); cut != std::string::npos) encoded.resize(cut);

    std::optional<std::string> range;
    // The Range header is passed on so the asset answer can cover only part of a file.
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
        if (const char* r = soup_message_headers_get_one(h, "Range")) range = r;
    }
    AssetAnswer answer = answer_asset_request(encoded, range, pages);
    auto headers = answer.response.headers;
    // Lets pages on the page origin read asset responses across origins.
    headers.emplace_back("Access-Control-Allow-Origin", kPageOrigin);
    headers.emplace_back("Cache-Control", "no-store");
    // The length is taken before the body is moved into the stream.
    auto length = static_cast<gint64>(answer.response.content_length());
    GInputStream* stream = segment_stream_new(std::move(answer.file), std::move(answer.response.body));
    finish(request, answer.response.status, answer.response.reason.c_str(), answer.response.content_type, stream,
           length, headers);
}

}  // namespace

void register_webview_schemes(WebKitWebContext* context, platform::PageSource pages) {
    platform::assert_on_main_loop_thread();
    // Both schemes share one copy, freed with the context's asset scheme.
    auto* shared = new platform::PageSource(std::move(pages));
    webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page, shared, nullptr);
    webkit_web_context_register_uri_scheme(context, kAssetScheme, serve_asset, shared,
                                           [](gpointer p) { delete static_cast<platform::PageSource*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Both schemes count as secure, and the asset scheme also allows cross-origin requests, which
    // the Access-Control-Allow-Origin header in serve_asset relies on.
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace brivet
