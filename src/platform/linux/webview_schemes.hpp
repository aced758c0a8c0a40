// The two URI schemes of the web views: "brivet://app/<page>" serves the
// embedded pages, "brivet-asset://localhost/<path>" local files in the asset
// scope. Both are registered as secure; the asset scheme answers the pages'
// cross-origin fetches.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include <webkit2/webkit2.h>

namespace brivet {

void register_webview_schemes(WebKitWebContext* context,
                              std::function<std::vector<std::filesystem::path>()> scope_roots);

}  // namespace brivet
