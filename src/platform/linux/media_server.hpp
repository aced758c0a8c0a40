// Local clips for the pages' video elements, over HTTP on 127.0.0.1.
// WebKitGTK's media player (GStreamer) loads only http(s), blob and file
// addresses, never a custom scheme, so a <video> cannot play from the asset
// scheme. This server answers the same asset scope with byte ranges at
// "http://127.0.0.1:<port>/<token>/<percent-encoded path>"; the token is
// random for each run and only the pages get it, the Host must name the bound
// address and an Origin, when sent, the program's pages. Only GET and HEAD.
#pragma once

#include <memory>
#include <string>

#include "base/error.hpp"
#include "platform/page_source.hpp"

namespace brivet {

class MediaServer {
public:
    virtual ~MediaServer() = default;
    // "http://127.0.0.1:<port>/<token>", to which a percent-encoded absolute path is appended.
    virtual const std::string& base() const = 0;
};

Result<std::unique_ptr<MediaServer>> start_media_server(platform::PageSource pages);

}  // namespace brivet
