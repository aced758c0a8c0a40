// The English base model of whisper.cpp: downloaded from one pinned address
// to a temporary name, checked against its published SHA-1 and only then
// renamed into place. A file that fails the check is never used.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace brivet::edit {

inline constexpr const char* kWhisperModelUrl =
    "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin";
inline constexpr const char* kWhisperModelSha1 = "137c40403d78fd54d454da0f9bd998f78703390c";

struct ModelSource {
    std::string url;
    std::string sha1;  // lower-case hex
};

// The pinned source, or the one that BRIVET_WHISPER_MODEL_URL and
// BRIVET_WHISPER_MODEL_SHA1 name (for tests against a local host).
ModelSource whisper_model_source();

// Lower-case hex SHA-1 of a file's bytes.
Result<std::string> sha1_of_file(const std::filesystem::path& file);

// The file exists and its SHA-1 is the expected one.
bool model_is_verified(const std::filesystem::path& model, const std::string& sha1);

// Downloads the model to a temporary name beside `model`, checks it and
// renames it into place.
Result<void> download_model(const ModelSource& source, const std::filesystem::path& model);

}  // namespace brivet::edit
