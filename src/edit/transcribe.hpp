// Transcribing a clip's speech on this machine: its sound as 16 kHz mono WAV
// through the Whisper program, the words of the transcript joined by single
// spaces and kept in the clip's user metadata.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "edit/whisper_setup.hpp"

namespace brivet::edit {

// The words (runs of characters that are not Unicode white space) joined by
// one space each; bytes that are not well-formed UTF-8 count as text.
std::string join_words(std::string_view utf8_text);

struct TranscribeServices {
    WhisperSettings settings;
    // Sets Whisper up when the settings do not name a usable program and model.
    std::function<Result<WhisperStatus>()> install;
};

// Answers the transcript (possibly empty) or the failure text (the
// messages of a chain joined by ": ").
std::expected<std::string, std::string> transcribe_clip(const std::filesystem::path& clip,
                                                        const TranscribeServices& services);

}  // namespace brivet::edit
