// Setting up local transcription: find the user's Whisper program, make sure
// the verified model is in the data folder, and point the settings at both.
#pragma once

#include <filesystem>

#include "base/error.hpp"
#include "edit/whisper_model.hpp"
#include "edit/whisper_setup.hpp"

namespace brivet::edit {

// data_dir/"whisper": the program may be placed under it; the model lives in
// its "models" folder as "ggml-base.en.bin".
Result<WhisperStatus> install_whisper_files(const std::filesystem::path& data_dir, const WhisperSettings& settings,
                                            const ModelSource& model_source);

}  // namespace brivet::edit
