// The file manager through the freedesktop interfaces: the FileManager1
// D-Bus service's ShowItems (called with gdbus, else dbus-send) to show a
// file selected, xdg-open for a folder. Programs are run from argument
// lists; paths are made absolute and travel as fully percent-encoded URIs.
#pragma once

#include <filesystem>
#include <string>

#include "platform/file_reveal.hpp"

namespace brivet::platform {

// "file://" and the absolute path with every byte outside [A-Za-z0-9-._~/]
// percent-encoded, so the URI holds no quote, comma or space.
std::string strict_file_uri(const std::filesystem::path& absolute_path);

class XdgFileRevealer : public FileRevealer {
public:
    Result<void> reveal(const std::filesystem::path& file) override;
    Result<void> open_folder(const std::filesystem::path& folder) override;
};

}  // namespace brivet::platform
