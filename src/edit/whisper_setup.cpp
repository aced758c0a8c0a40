/*
 * Turns the installer's status into ordered JSON and decides whether the saved settings name an
 * existing program and model.
 */
#include "edit/whisper_setup.hpp"

#include <filesystem>

namespace brivet::edit {

OrderedJson whisper_status_json(const WhisperStatus& s) {
    OrderedJson j = OrderedJson::object();
    j["whisper_bin"] = s.whisper_bin;
    j["model_path"] = s.model_path;
    j["message"] = s.message;
    return j;
}

std::string trimmed(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

bool transcription_ready(const WhisperSetup& setup) {
    // A path of only spaces trims to empty and answers false without touching the filesystem.
    const std::string bin = trimmed(setup.whisper_bin), model = trimmed(setup.model_path);
    if (bin.empty() || model.empty()) return false;
    std::error_code ec1, ec2;
    // The error_code overloads make an unreadable path count as missing instead of throwing.
    return std::filesystem::exists(bin, ec1) && std::filesystem::exists(model, ec2);
}

}  // namespace brivet::edit
