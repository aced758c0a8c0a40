/*
 * Sets up local transcription under the data folder's whisper directory: it creates the bin and
 * models folders, finds the Whisper program, makes sure the base English model passes its SHA-1
 * check, downloading it otherwise, and saves both paths in the settings. The steps stop at the
 * first failure.
 */
#include "edit/whisper_install.hpp"

#include "edit/whisper_program.hpp"

namespace brivet::edit {
namespace fs = std::filesystem;

Result<WhisperStatus> install_whisper_files(const fs::path& data_dir, const WhisperSettings& settings,
                                            const ModelSource& model_source) {
    const fs::path base = data_dir / "whisper";
    const fs::path bin = base / "bin", models = base / "models", model = models / "ggml-base.en.bin";
    std::error_code ec;
    fs::create_directories(bin, ec);
    if (ec) return fail(Error::os(ec.value()).context("creating Whisper bin directory failed"));
    fs::create_directories(models, ec);
    if (ec) return fail(Error::os(ec.value()).context("creating Whisper model directory failed"));

    // The program is looked for first: without it the large model download
    // would be of no use.
    auto program = find_whisper_program(base);
    if (!program) {
        return failf(
            "Whisper was not found: install whisper.cpp so that whisper-cli (or whisper-cpp) is on the PATH, or put "
            "whisper-cli under {}",
            base.string());
    }
    // A model already present that passes the check is kept, so repeating the install downloads
    // nothing.
    if (!model_is_verified(model, model_source.sha1)) {
        if (auto r = download_model(model_source, model); !r) return fail(r.error());
    }
    if (auto r = settings.enable(program->string(), model.string()); !r) return fail(r.error());
    return WhisperStatus{program->string(), model.string(), "Whisper is installed and enabled."};
}

}  // namespace brivet::edit
