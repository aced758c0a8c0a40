// The two URI schemes of the web views: "brivet://app/<page>" serves the
// embedded pages, "brivet-asset://localhost/<path>" local files in the asset
// scope. Both are registered as secure; the asset scheme answers the pages'
// cross-origin fetches.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/page_source.hpp"

namespace brivet {

void register_webview_schemes(WebKitWebContext* context, platform::PageSource pages);

}  // namespace brivet
