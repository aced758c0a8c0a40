// The pages and icons compiled into the program, Brotli-compressed. Pages are
// keyed "/{file name}", icons "icon:{file name}". Every read decompresses
// afresh; nothing is cached.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivet {

struct EmbeddedFile {
    const char* key;
    const unsigned char* data;
    std::size_t size;
};

const std::vector<EmbeddedFile>& embedded_files();

// The decompressed bytes of a file; nullopt when there is no such key (or
// the stored bytes do not decompress).
std::optional<std::string> read_embedded(std::string_view key);
// The media type of a page by its extension.
std::string page_media_type(std::string_view key);

}  // namespace brivet
