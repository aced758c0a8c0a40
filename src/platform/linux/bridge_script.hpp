// The script injected into every page before its own scripts run. It defines
// window.__BRIVET__ with invoke(name, args) -> Promise (rejected with a text),
// listen(event, handler) -> Promise<unlisten> (handlers get {event, payload})
// and convertFileSrc(path) -> the asset-protocol address of a local file.
#pragma once

#include <string>

namespace brivet {

inline constexpr const char* kPageScheme = "brivet";
inline constexpr const char* kAssetScheme = "brivet-asset";
inline constexpr const char* kPageOrigin = "brivet://app";
inline constexpr const char* kAssetOrigin = "brivet-asset://localhost";

// Calls go through the WebKit script-message handler "brivet". Video files
// convert to addresses under `media_base` (the loopback media server) when it
// is not empty, every other file to the asset scheme.
std::string webkit_bridge_script(const std::string& media_base);
// Calls go over HTTP to the loopback test bridge, events as server-sent events.
std::string http_bridge_script();

// The content security policy of the pages: `self_source` is where the pages
// come from, `asset_source` where local files are served (CSP source
// expressions; a custom scheme's origin is opaque, so it is named by scheme).
std::string page_content_security_policy(const std::string& self_source, const std::string& asset_source);

}  // namespace brivet
