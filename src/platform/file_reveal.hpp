// Showing files and folders in the desktop's file manager.
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace brivet::platform {

class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    // Shows the file selected in its folder (or, where that cannot be done,
    // opens its folder). Fails only when no file manager could be started.
    virtual Result<void> reveal(const std::filesystem::path& file) = 0;
    // Opens a folder. Fails only when no file manager could be started.
    virtual Result<void> open_folder(const std::filesystem::path& folder) = 0;
};

}  // namespace brivet::platform
