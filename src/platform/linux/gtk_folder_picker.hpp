// The folder chooser of GTK: a GtkFileChooserNative selecting folders, which
// uses the desktop portal where the session has one and GTK's own dialog
// otherwise. It is shown on the GTK main loop; the asking thread waits for the
// user's answer.
#pragma once

#include "platform/folder_picker.hpp"

namespace brivet::platform {

// Needs GTK initialised and its main loop running on another thread; without
// them pick_folder fails at once instead of waiting.
class GtkFolderPicker : public FolderPicker {
public:
    Result<std::optional<std::string>> pick_folder(const std::string& title, const std::string& start) override;
};

}  // namespace brivet::platform
