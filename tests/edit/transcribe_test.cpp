// Transcription with the real ffmpeg and a fake Whisper program built by the
// tests.
#include "edit/transcribe.hpp"

#include <gtest/gtest.h>

#include "edit/clip_fixture.hpp"
#include "library/user_meta.hpp"
#include "support/test_env.hpp"

namespace brivet::edit {
namespace {

namespace fs = std::filesystem;
using brivet::testing::ScopedEnv;
using brivet::testing::ScratchDir;
using brivet::testing::slurp;
using brivet::testing::spit;

// Each test gets a scratch folder holding a one-second clip with tracks Mix and Mic and a model
// file. XDG_RUNTIME_DIR points into the scratch folder, so temp_folders_left can look for the
// temporary folders that transcription makes there.
class Transcribe : public ::testing::Test {
protected:
    ScratchDir scratch;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", (scratch / "run").string()};
    ScopedEnv mode{"FAKE_WHISPER_MODE", std::nullopt};
    ScopedEnv text{"FAKE_WHISPER_TEXT", std::nullopt};
    ScopedEnv log{"FAKE_WHISPER_LOG", (scratch / "whisper.log").string()};
    fs::path clip = scratch / "clips" / "talk.mp4";
    WhisperSetup setup;
    // Counts calls of the install service, so a test can tell whether transcribe_clip fell back to
    // installing.
    int installs = 0;

    void SetUp() override {
        fs::create_directories(scratch / "run");
        fs::create_directories(clip.parent_path());
        brivet::testing::make_named_clip(clip, {.seconds = 1, .tracks = {"Mix", "Mic"}});
        spit(scratch / "model.bin", "weights");
        // The setup starts out usable: the program at FAKE_WHISPER_PATH, the model just written
        // and no extra arguments. Each test then breaks or changes one field.
        setup = {FAKE_WHISPER_PATH, (scratch / "model.bin").string(), {}};
    }

    // load returns the fixture's setup as it is at the moment of the call. A test or an install
    // lambda that changes setup therefore changes what the next load sees. enable always succeeds,
    // and install counts itself and fails by default.
    TranscribeServices services() {
        TranscribeServices s;
        s.settings.load = [this]() -> Result<WhisperSetup> { return setup; };
        s.settings.enable = [](const std::string&, const std::string&) -> Result<void> { return {}; };
        s.install = [this]() -> Result<WhisperStatus> {
            ++installs;
            return fail("Whisper was not found");
        };
        return s;
    }

    // std::filesystem::directory_iterator throws if run/brivet does not exist, so this is only
    // called after transcribe_clip has run.
    bool temp_folders_left() {
        for (auto& e : fs::directory_iterator(scratch / "run" / "brivet")) {
            if (e.path().filename().string().starts_with("dulo-whisper-")) return true;
        }
        return false;
    }
};

TEST_F(Transcribe, StoresTheJoinedWordsInTheUserMetadata) {
    UserMeta before;
    before.tags = {"clutch"};
    // Writing a tag first lets the test check that storing the transcript leaves the other
    // metadata fields as they were.
    ASSERT_TRUE(write_user_meta(clip, before));
    setup.extra_args = {"-l", "en"};
    auto r = transcribe_clip(clip, services());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "Good game, well played. That was close.");
    UserMeta after = read_user_meta(clip);
    EXPECT_EQ(after.transcript, *r);
    EXPECT_EQ(after.tags, before.tags);
    // A usable setup never reaches the installer.
    EXPECT_EQ(installs, 0);
    EXPECT_FALSE(temp_folders_left());

    // The command line: model, the WAV, plain text without timestamps, the
    // output base, then the extra arguments in order.
    auto lines = slurp(scratch / "whisper.log");
    // The log holds one argument per line, which is why each check joins arguments with newlines.
    EXPECT_TRUE(lines.starts_with("-m\n" + (scratch / "model.bin").string() + "\n-f\n")) << lines;
    // The output base ends in /transcript, and -l en follow it in the order given in extra_args.
    EXPECT_TRUE(lines.ends_with("/transcript\n-l\nen\n")) << lines;
    EXPECT_NE(lines.find("\n-otxt\n-nt\n-of\n"), std::string::npos);
}

TEST_F(Transcribe, EmptyTranscriptKeepsTheEarlierOne) {
    UserMeta before;
    before.transcript = "earlier words";
    ASSERT_TRUE(write_user_meta(clip, before));
    // This overrides the fixture's cleared mode for the rest of this test only.
    ScopedEnv empty("FAKE_WHISPER_MODE", "empty");
    auto r = transcribe_clip(clip, services());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "");
    // An empty result does not overwrite a transcript stored earlier.
    EXPECT_EQ(read_user_meta(clip).transcript, "earlier words");
}

TEST_F(Transcribe, FailuresOfTheProgram) {
    struct Case {
        const char* mode;
        std::string message;
    };
    const Case cases[] = {
        {"silent", "Whisper failed: no output. Try Repair local files in Settings."},
        {"fail", "Whisper failed: model file is damaged"},
        {"none", "Whisper finished but transcript was not found: No such file or directory"},
    };
    for (const auto& c : cases) {
        // m is destroyed at the end of each iteration, so one case's mode never carries into the
        // next.
        ScopedEnv m("FAKE_WHISPER_MODE", c.mode);
        auto r = transcribe_clip(clip, services());
        ASSERT_FALSE(r) << c.mode;
        EXPECT_EQ(r.error(), c.message);
        EXPECT_FALSE(temp_folders_left()) << c.mode;
    }
    // The path exists, so it gets past the existence check of the setup, but it cannot be started.
    // The failure comes from launching the program, not from the installer.
    setup.whisper_bin = (scratch / "clips").string();  // exists, but is a folder
    auto folder = transcribe_clip(clip, services());
    ASSERT_FALSE(folder);
    EXPECT_TRUE(folder.error().starts_with("failed to run Whisper: ")) << folder.error();
    EXPECT_FALSE(temp_folders_left());
}

TEST_F(Transcribe, UnusableSettingsRunTheInstallerFirst) {
    // A blank program path counts as unusable after trimming. The installer runs exactly once, and
    // its error is returned word for word.
    setup.whisper_bin = "   ";
    auto r = transcribe_clip(clip, services());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Whisper was not found");
    EXPECT_EQ(installs, 1);

    // An installer that succeeds without making things usable.
    auto s = services();
    s.install = [this]() -> Result<WhisperStatus> {
        ++installs;
        return WhisperStatus{};
    };
    // The install succeeds, but the setup loaded afterwards is still blank, so the not-set-up
    // message is returned instead.
    auto still = transcribe_clip(clip, s);
    ASSERT_FALSE(still);
    EXPECT_EQ(still.error(),
              "Local transcription is not set up. Try Settings, Audio transcription, Repair local files.");

    // One that does: the settings are read again afterwards.
    s.install = [this]() -> Result<WhisperStatus> {
        // The padded path shows that the setup reloaded after installing is trimmed before use.
        // This installer does not add to installs.
        setup.whisper_bin = std::string(" ") + FAKE_WHISPER_PATH + " ";
        return WhisperStatus{};
    };
    auto fixed = transcribe_clip(clip, s);
    ASSERT_TRUE(fixed) << fixed.error();
    EXPECT_EQ(*fixed, "Good game, well played. That was close.");
}

TEST_F(Transcribe, AClipFfmpegCannotReadIsReported) {
    // The file's contents are not media, so audio extraction fails before Whisper is run. The
    // temporary folder must still be removed.
    spit(scratch / "clips" / "bad.mp4", "nothing here");
    auto r = transcribe_clip(scratch / "clips" / "bad.mp4", services());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("ffmpeg audio extract failed: ")) << r.error();
    EXPECT_FALSE(temp_folders_left());
}

TEST(TranscriptWords, JoinedBySingleSpaces) {
    // Runs of spaces, tabs, CR and LF shrink to one space, and leading and trailing white space is
    // dropped.
    EXPECT_EQ(join_words("  Hello  there.\nGood\tgame \r\n"), "Hello there. Good game");
    // Well-formed multibyte white-space sequences part words just as ASCII white space does.
    EXPECT_EQ(join_words("a\xC2\xA0"
                         "b\xE3\x80\x80"
                         "c\xE2\x80\x83"
                         "d"),
              "a b c d");
    // Other multibyte characters pass through unchanged, including one that stands alone between
    // spaces.
    EXPECT_EQ(join_words("caf\xC3\xA9 \xE2\x80\x94 ok"), "caf\xC3\xA9 \xE2\x80\x94 ok");
    // Input made only of white space gives an empty string.
    EXPECT_EQ(join_words(" \n\t "), "");
}

// Only a well-formed white-space character parts words: bytes that merely
// resemble one (a lead byte with the wrong bytes after it, a lone byte with
// the value of a Latin-1 space, a cut-off sequence) are kept as text.
TEST(TranscriptWords, IllFormedBytesAreText) {
    EXPECT_EQ(join_words("a\xE2@\x80z"), "a\xE2@\x80z");
    EXPECT_EQ(join_words("a\xE3\xC0\x80z"), "a\xE3\xC0\x80z");
    EXPECT_EQ(join_words("a\x85z \xA0"), "a\x85z \xA0");
    EXPECT_EQ(join_words("a \xE3\x80"), "a \xE3\x80");
}

// Both paths must be non-blank after trimming and must name existing files. One file serves as
// both program and model here. The second check shows that a leading space and a trailing newline
// are trimmed.
TEST(TranscriptionReady, NeedsBothPathsToExist) {
    ScratchDir dir;
    spit(dir / "m", "x");
    EXPECT_TRUE(transcription_ready({(dir / "m").string(), (dir / "m").string(), {}}));
    EXPECT_TRUE(transcription_ready({" " + (dir / "m").string() + "\n", (dir / "m").string(), {}}));
    EXPECT_FALSE(transcription_ready({"", (dir / "m").string(), {}}));
    EXPECT_FALSE(transcription_ready({(dir / "m").string(), "  ", {}}));
    EXPECT_FALSE(transcription_ready({(dir / "m").string(), (dir / "missing").string(), {}}));
}

}  // namespace
}  // namespace brivet::edit
