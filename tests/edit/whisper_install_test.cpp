// The Whisper installer against a local stand-in for the model host, reached
// over verified TLS at the pinned address.
#include "edit/whisper_install.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "edit/whisper_program.hpp"
#include "support/test_env.hpp"
#include "support/tls_peer.hpp"

namespace brivet::edit {
namespace {

namespace fs = std::filesystem;
using brivet::testing::ScopedEnv;
using brivet::testing::ScratchDir;
using brivet::testing::spit;

// The script gets the owner's read, write and execute bits. The lookup functions treat only an
// executable file as a program, as the test at the end shows.
void make_program(const fs::path& p) {
    fs::create_directories(p.parent_path());
    spit(p, "#!/bin/sh\nexit 0\n");
    fs::permissions(p, fs::perms::owner_all);
}

class WhisperInstall : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path data = scratch / "data";
    fs::path served = scratch / "served-model.bin";
    // Each call of the enable setting is recorded as a (program, model) pair.
    std::vector<std::pair<std::string, std::string>> enabled;
    std::optional<brivet::testing::NodePeer> host;
    // These are optional because they can only be built in SetUp, once the test PKI and the peer's
    // port exist.
    std::optional<ScopedEnv> ca, connect_to;
    ScopedEnv url{"BRIVET_WHISPER_MODEL_URL", std::nullopt};
    ScopedEnv sha{"BRIVET_WHISPER_MODEL_SHA1", std::nullopt};
    ScopedEnv path{"PATH", std::nullopt};

    void SetUp() override {
        std::string model(300000, '\0');
        // Each byte is the low byte of i*7919>>3, so the contents vary along the whole file. For
        // example, i = 8 gives 63352 >> 3 = 7919, whose low byte is 239.
        for (size_t i = 0; i < model.size(); ++i) model[i] = static_cast<char>((i * 7919) >> 3);
        spit(served, model);
        auto pki = brivet::testing::make_test_pki(scratch.path(), {"huggingface.co"});
        ASSERT_TRUE(pki);
        auto peer =
            brivet::testing::NodePeer::start(fs::path(BRIVET_SOURCE_DIR) / "tests/edit/peers/model_host.js",
                                             {pki->server_cert.string(), pki->server_key.string(), served.string()});
        ASSERT_TRUE(peer);
        host.emplace(std::move(*peer));
        ca.emplace("BRIVET_CA_BUNDLE", pki->ca_cert.string());
        // Connections for huggingface.co:443 are sent to the local peer's port. The pinned URL and
        // the name checked against the certificate stay the same.
        connect_to.emplace("BRIVET_CONNECT_TO", fmt::format("huggingface.co:443:127.0.0.1:{}", host->port()));
        ::setenv("PATH", ((scratch / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    }

    // load always returns an empty setup, so the installer has to find the program itself. enable
    // records its arguments and succeeds.
    WhisperSettings settings() {
        return {[]() -> Result<WhisperSetup> { return WhisperSetup{}; },
                [this](const std::string& bin, const std::string& model) -> Result<void> {
                    enabled.emplace_back(bin, model);
                    return {};
                }};
    }

    ModelSource pinned_with_sha1(std::string sha1) { return {kWhisperModelUrl, std::move(sha1)}; }

    // Tests compare this listing to see that no temporary or partial download is left next to the
    // model.
    std::vector<std::string> model_folder() {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(data / "whisper" / "models")) names.push_back(e.path().filename());
        return names;
    }
};

TEST_F(WhisperInstall, DownloadsTheVerifiedModelAndEnablesTranscription) {
    make_program(scratch / "bin" / "whisper-cli");
    // The expected checksum is taken from the served file, so the download verifies.
    auto sha1 = sha1_of_file(served);
    ASSERT_TRUE(sha1);
    auto status = install_whisper_files(data, settings(), pinned_with_sha1(*sha1));
    ASSERT_TRUE(status) << status.error().chained();
    const auto model = data / "whisper" / "models" / "ggml-base.en.bin";
    // The program is the one found on the narrowed PATH.
    EXPECT_EQ(status->whisper_bin, (scratch / "bin" / "whisper-cli").string());
    EXPECT_EQ(status->model_path, model.string());
    EXPECT_EQ(status->message, "Whisper is installed and enabled.");
    EXPECT_EQ(whisper_status_json(*status).dump(),
              fmt::format(R"({{"whisper_bin":"{}","model_path":"{}","message":"Whisper is installed and enabled."}})",
                          status->whisper_bin, status->model_path));
    EXPECT_EQ(brivet::testing::slurp(model), brivet::testing::slurp(served));
    EXPECT_EQ(model_folder(), std::vector<std::string>{"ggml-base.en.bin"});
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_EQ(enabled[0].second, model.string());
    // The bin folder under data/whisper is created even though the program was found on PATH.
    EXPECT_TRUE(fs::is_directory(data / "whisper" / "bin"));

    // With a verified model in place nothing is downloaded again.
    host.reset();
    auto again = install_whisper_files(data, settings(), pinned_with_sha1(*sha1));
    ASSERT_TRUE(again) << again.error().chained();
    EXPECT_EQ(enabled.size(), 2u);
}

TEST_F(WhisperInstall, AModelThatFailsItsChecksumIsNeverUsed) {
    make_program(scratch / "bin" / "whisper-cpp");
    // A checksum that differs from the served file's, so the download must be rejected.
    const std::string wrong = "0000000000000000000000000000000000000000";
    auto r = install_whisper_files(data, settings(), pinned_with_sha1(wrong));
    ASSERT_FALSE(r);
    auto real = sha1_of_file(served);
    // The error names both the digest actually computed and the expected one.
    EXPECT_EQ(
        r.error().chained(),
        fmt::format("the downloaded Whisper model does not match its checksum (SHA-1 {}, expected {})", *real, wrong));
    EXPECT_TRUE(model_folder().empty());  // the download went away with its temporary name
    EXPECT_TRUE(enabled.empty());

    // A damaged model already in place is replaced by a verified download.
    spit(data / "whisper" / "models" / "ggml-base.en.bin", "truncated");
    auto fixed = install_whisper_files(data, settings(), pinned_with_sha1(*real));
    ASSERT_TRUE(fixed) << fixed.error().chained();
    EXPECT_EQ(fixed->whisper_bin, (scratch / "bin" / "whisper-cpp").string());
    EXPECT_TRUE(model_is_verified(data / "whisper" / "models" / "ggml-base.en.bin", *real));
}

TEST_F(WhisperInstall, TheEnvironmentCanNameAnotherSource) {
    make_program(scratch / "bin" / "whisper-cli");
    ::setenv("BRIVET_WHISPER_MODEL_URL", "https://huggingface.co/store/ggml-base.en.bin", 1);
    ::setenv("BRIVET_WHISPER_MODEL_SHA1", sha1_of_file(served)->c_str(), 1);
    // With both variables set, whisper_model_source takes the URL from the environment. The host
    // is unchanged, so the connection still reaches the peer.
    auto source = whisper_model_source();
    EXPECT_EQ(source.url, "https://huggingface.co/store/ggml-base.en.bin");
    auto r = install_whisper_files(data, settings(), source);
    ASSERT_TRUE(r) << r.error().chained();
}

TEST_F(WhisperInstall, WithoutAProgramNothingIsDownloaded) {
    // scratch/bin was never created here, so no program is found and the install fails before any
    // download. The message names the data folder.
    auto r = install_whisper_files(data, settings(), pinned_with_sha1(*sha1_of_file(served)));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chained(),
              fmt::format("Whisper was not found: install whisper.cpp so that whisper-cli (or whisper-cpp) is on the "
                          "PATH, or put whisper-cli under {}",
                          (data / "whisper").string()));
    EXPECT_TRUE(model_folder().empty());
    EXPECT_TRUE(enabled.empty());
}

// Walks the installation folder. An empty bin finds nothing, and any executable named main is
// found. Once Release/WHISPER-CLI exists it is returned instead of old/main, despite the upper
// case. A whisper-cli directly in bin is returned over both.
TEST(WhisperProgram, WalkOfTheInstallationFolder) {
    ScratchDir dir;
    const fs::path base = dir / "whisper";
    fs::create_directories(base / "bin");
    EXPECT_FALSE(find_whisper_cli(base));

    make_program(base / "bin" / "old" / "main");
    EXPECT_EQ(find_whisper_cli(base), base / "bin" / "old" / "main");

    make_program(base / "bin" / "Release" / "WHISPER-CLI");
    EXPECT_EQ(find_whisper_cli(base), base / "bin" / "Release" / "WHISPER-CLI");

    // A loop of directory links is not followed.
    fs::create_directory_symlink(base, base / "bin" / "Release" / "loop");
    // The link loop neither hangs the walk nor changes its result.
    EXPECT_EQ(find_whisper_cli(base), base / "bin" / "Release" / "WHISPER-CLI");

    make_program(base / "bin" / "whisper-cli");
    EXPECT_EQ(find_whisper_cli(base), base / "bin" / "whisper-cli");

    // A file without the execute bit is not a program.
    ScratchDir other;
    spit(other / "whisper-cli", "text");
    EXPECT_FALSE(find_whisper_cli(other.path()));
    // A non-executable whisper-cli on the search path is not found either.
    EXPECT_FALSE(find_on_path(other.path().string()));
    make_program(other / "p2" / "whisper-cpp");
    // The empty element between the two colons is passed over, and a program named whisper-cpp is
    // accepted.
    EXPECT_EQ(find_on_path(other.path().string() + "::" + (other / "p2").string()), other / "p2" / "whisper-cpp");
}

}  // namespace
}  // namespace brivet::edit
