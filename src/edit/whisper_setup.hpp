// The transcription settings as the Whisper code uses them, and the record
// the installer answers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"

namespace brivet::edit {

// The settings' transcription record, as far as running Whisper goes.
struct WhisperSetup {
    std::string whisper_bin;
    std::string model_path;
    std::vector<std::string> extra_args;
};

// Reading and changing the settings file: `load` reads the transcription
// record afresh; `enable` loads the whole settings, turns transcription on
// with the two paths, empties the extra arguments and writes them back.
struct WhisperSettings {
    std::function<Result<WhisperSetup>()> load;
    std::function<Result<void>(const std::string& whisper_bin, const std::string& model_path)> enable;
};

struct WhisperStatus {
    std::string whisper_bin;
    std::string model_path;
    std::string message;
};

// {"whisper_bin", "model_path", "message"} in this order.
OrderedJson whisper_status_json(const WhisperStatus& s);

// Both paths, trimmed, are non-empty and name existing entries.
bool transcription_ready(const WhisperSetup& setup);

// Text trimmed of white space at both ends.
std::string trimmed(std::string_view text);

}  // namespace brivet::edit
