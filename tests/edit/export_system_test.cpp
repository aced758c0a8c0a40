// Exports of real clips with the real ffmpeg and ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "edit/clip_fixture.hpp"
#include "edit/edit_tracks.hpp"
#include "edit/export_clip.hpp"
#include "edit/keyframes.hpp"
#include "edit/media_probe.hpp"
#include "support/small_file_system.hpp"
#include "support/test_env.hpp"

namespace brivet::edit {
namespace {

using brivet::testing::make_named_clip;
using brivet::testing::NamedClip;
using brivet::testing::probe_media;
using brivet::testing::ScopedEnv;
using brivet::testing::ScratchDir;

// Each test gets its own scratch tree. XDG_RUNTIME_DIR points into it, so the edit-track WAVs land
// under scratch/run.
class ExportSystem : public ::testing::Test {
protected:
    ScratchDir scratch;
    // Members initialise in declaration order, so scratch has to stay declared before runtime and
    // clips, which both use it.
    ScopedEnv runtime{"XDG_RUNTIME_DIR", (scratch / "run").string()};
    fs::path clips = scratch / "clips";
    // Paths that the trash callback really moved.
    std::vector<fs::path> trashed;
    // Counts calls to invalidate_storage_stats; a successful export is expected to make exactly
    // one.
    int stats_dropped = 0;
    // Paths passed to write_clip_meta_plain.
    std::vector<fs::path> indexed;

    void SetUp() override {
        fs::create_directories(clips);
        fs::create_directories(scratch / "run");
    }

    // The callbacks only record what the export asks for. The trash moves the file into
    // .dulo/trash beside it, and a failed rename returns an OS error without recording the path.
    ExportServices services() {
        ExportServices s;
        s.clip_dir = clips;
        s.move_clip_to_trash = [this](const fs::path& p) -> Result<void> {
            fs::create_directories(p.parent_path() / ".dulo" / "trash");
            std::error_code ec;
            fs::rename(p, p.parent_path() / ".dulo" / "trash" / p.filename(), ec);
            if (ec) return fail(Error::os(ec.value()).context("could not move to the trash"));
            trashed.push_back(p);
            return {};
        };
        s.write_clip_meta_plain = [this](const fs::path& p) -> Result<void> {
            indexed.push_back(p);
            return {};
        };
        s.invalidate_storage_stats = [this] { ++stats_dropped; };
        return s;
    }

    // Temporary export files start with ".dulo-export-", so a non-empty result means an export
    // left one behind in the clip folder.
    std::vector<fs::path> leftovers() {
        std::vector<fs::path> out;
        for (auto& e : fs::directory_iterator(clips)) {
            if (e.path().filename().string().starts_with(".dulo-export-")) out.push_back(e.path());
        }
        return out;
    }
};

// A missing file and a file that is not video both give an empty list rather than an error. Only
// failing to start ffprobe at all, here because PATH names an empty folder, is an error.
TEST_F(ExportSystem, KeyframesOfARealClip) {
    make_named_clip(clips / "k.mp4", {.seconds = 4, .gop = 60, .tracks = {"Desktop"}});
    auto k = probe_keyframes(clips / "k.mp4");
    ASSERT_TRUE(k) << k.error().chained();
    std::vector<double> expect = {0, 2};
    EXPECT_EQ(*k, expect);

    auto missing = probe_keyframes(clips / "nothing.mp4");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->empty());
    testing::spit(clips / "text.mp4", "not a video");
    auto unreadable = probe_keyframes(clips / "text.mp4");
    ASSERT_TRUE(unreadable);
    EXPECT_TRUE(unreadable->empty());

    ScopedEnv no_path("PATH", (scratch / "empty-bin").string());
    auto no_ffprobe = probe_keyframes(clips / "k.mp4");
    ASSERT_FALSE(no_ffprobe);
    EXPECT_EQ(no_ffprobe.error().chained(), "failed to run ffprobe for keyframes: No such file or directory");
}

// Only the track named exactly "Mix" is skipped, while "mix" is kept. Source stream indices are
// kept (1 and 2), and each WAV is written as runtime/brivet/dulo-edit/<stem>/track<index>.wav in
// 48 kHz stereo 16-bit PCM.
TEST_F(ExportSystem, PrepareWritesOneWavPerTrackButMix) {
    make_named_clip(clips / "Ranked.mp4", {.seconds = 2, .tracks = {"Mix", "Desktop", "mix"}});
    auto tracks = extract_edit_tracks(clips / "Ranked.mp4", testing::audio_track_names);
    ASSERT_TRUE(tracks) << tracks.error().chained();
    ASSERT_EQ(tracks->size(), 2u);
    EXPECT_EQ((*tracks)[0].index, 1u);
    EXPECT_EQ((*tracks)[0].name, "Desktop");
    EXPECT_EQ((*tracks)[1].index, 2u);
    EXPECT_EQ((*tracks)[1].name, "mix");
    EXPECT_EQ((*tracks)[1].path, scratch / "run" / "brivet" / "dulo-edit" / "Ranked" / "track2.wav");
    for (const auto& t : *tracks) {
        auto m = probe_media(t.path);
        ASSERT_EQ(m.streams.size(), 1u);
        EXPECT_EQ(m.streams[0].codec_name, "pcm_s16le");
        EXPECT_EQ(m.streams[0].sample_rate, 48000);
        EXPECT_EQ(m.streams[0].channels, 2);
        EXPECT_NEAR(m.duration, 2.0, 0.1);
    }
    // The JSON holds index, name and path in that order.
    EXPECT_EQ(edit_audio_track_json((*tracks)[0]).dump(),
              fmt::format(R"({{"index":1,"name":"Desktop","path":"{}"}})", (*tracks)[0].path.string()));
}

// With only "Mix" there is nothing to extract, so ffmpeg is never needed, yet the clip's folder is
// still made. The track-name function's error is passed on unchanged.
TEST_F(ExportSystem, PrepareOfAMixOnlyClipRunsNothingButMakesTheFolder) {
    make_named_clip(clips / "solo.mp4", {.seconds = 1, .tracks = {"Mix"}});
    ScopedEnv no_path("PATH", (scratch / "empty-bin").string());  // ffmpeg would not be found
    auto tracks = extract_edit_tracks(clips / "solo.mp4", [](const fs::path&) -> Result<std::vector<std::string>> {
        return std::vector<std::string>{"Mix"};
    });
    ASSERT_TRUE(tracks) << tracks.error().chained();
    EXPECT_TRUE(tracks->empty());
    EXPECT_TRUE(fs::is_directory(scratch / "run" / "brivet" / "dulo-edit" / "solo"));

    auto failing_probe = extract_edit_tracks(
        clips / "solo.mp4",
        [](const fs::path&) -> Result<std::vector<std::string>> { return fail("failed to run ffprobe"); });
    ASSERT_FALSE(failing_probe);
    EXPECT_EQ(failing_probe.error().chained(), "failed to run ffprobe");
}

// Mic is muted, so only Desktop and Discord are mixed. 1.5 + 2.5 s of segments gives 4.0 s.
TEST_F(ExportSystem, TwoSegmentsOneTrackMutedMixedDown) {
    make_named_clip(clips / "game.mp4", {.seconds = 6, .tracks = {"Mix", "Desktop", "Mic", "Discord"}});
    ExportRequest req{
        clips / "game.mp4",
        {{0.5, 2.0}, {3.0, 5.5}},
        {{1, "Desktop", 1.0f, false, {{1.0, 1.5}}}, {2, "Mic", 0.8f, true, {}}, {3, "Discord", 1.2f, false, {}}},
        true,
        std::nullopt,
        "cut.mp4",
        false};
    auto out = export_clip(req, services());
    ASSERT_TRUE(out) << out.error().chained();
    EXPECT_EQ(*out, clips / "cut.mp4");
    auto m = probe_media(*out);
    ASSERT_EQ(m.of_type("video").size(), 1u);
    ASSERT_EQ(m.of_type("audio").size(), 1u);  // two active tracks mixed into one
    EXPECT_NEAR(m.of_type("video")[0]->duration, 4.0, 0.1);
    EXPECT_NEAR(m.of_type("audio")[0]->duration, 4.0, 0.1);
    // A success invalidates the stats once, writes metadata for the output path once and leaves no
    // temporary file.
    EXPECT_EQ(stats_dropped, 1);
    ASSERT_EQ(indexed.size(), 1u);
    EXPECT_EQ(indexed[0], *out);
    EXPECT_TRUE(leftovers().empty());

    // Without mix-down every active track is a stream of its own, named.
    req.mix_down = false;
    // cut.mp4 now exists, so the same output name is numbered rather than overwritten.
    auto separate = export_clip(req, services());
    ASSERT_TRUE(separate) << separate.error().chained();
    EXPECT_EQ(*separate, clips / "cut (2).mp4");
    auto s = probe_media(*separate);
    auto audio = s.of_type("audio");
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0]->handler_name, "Desktop");
    EXPECT_EQ(audio[1]->handler_name, "Discord");
    EXPECT_NEAR(audio[1]->duration, 4.0, 0.1);
    // Desktop is silenced from 1.0 to 1.5 s of the source: 0.5 to 1.0 s of the output.
    EXPECT_LT(testing::max_volume_db(*separate, 0, 0.6, 0.3), -80);
    // The window from 1.2 to 1.5 s lies past the mute, so Desktop is audible again.
    EXPECT_GT(testing::max_volume_db(*separate, 0, 1.2, 0.3), -30);
    // Discord over the muted window stays loud, so a mute silences only its own track.
    EXPECT_GT(testing::max_volume_db(*separate, 1, 0.6, 0.3), -30);
}

// With a GOP of 60 the segment 2–5 starts on the keyframe at 2 s, so the video is copied as h264
// while both audio tracks are still exported for 3 s. The video's tolerance is wider than the
// audio's.
TEST_F(ExportSystem, CopyModeKeepsItsAudio) {
    make_named_clip(clips / "long.mp4", {.seconds = 6, .gop = 60, .tracks = {"Mix", "Desktop", "Mic"}});
    ExportRequest req{
        clips / "long.mp4", {{2.0, 5.0}}, {{1, "Desktop", 1.0f, false, {}}, {2, "Mic", 0.5f, false, {}}}, false, 1.0,
        "copy.mp4",         false};
    ASSERT_TRUE(can_stream_copy(req));  // starts on the key frame at 2 s
    auto out = export_clip(req, services());
    ASSERT_TRUE(out) << out.error().chained();
    auto m = probe_media(*out);
    ASSERT_EQ(m.of_type("video").size(), 1u);
    EXPECT_EQ(m.of_type("video")[0]->codec_name, "h264");
    auto audio = m.of_type("audio");
    ASSERT_EQ(audio.size(), 2u);
    for (const auto* a : audio) EXPECT_NEAR(a->duration, 3.0, 0.1);
    EXPECT_NEAR(m.of_type("video")[0]->duration, 3.0, 0.15);

    // A start at 1.0 s has no keyframe, so the same request can no longer be copied.
    ExportRequest off_key = req;
    off_key.segments = {{1.0, 3.0}};
    EXPECT_FALSE(can_stream_copy(off_key));
}

// The 0.5 MB target over 3 + 2.5 = 5.5 s must give a file between 90 % and 100 % of 512000 bytes.
// The noisy clip makes the encoder use its budget rather than undershoot.
TEST_F(ExportSystem, TargetSizeLandsJustUnderTheTarget) {
    make_named_clip(clips / "busy.mp4", {.seconds = 6, .tracks = {"Desktop"}, .noise = 40});
    ExportRequest req{
        clips / "busy.mp4", {{0, 3}, {3.5, 6}}, {{0, "Desktop", 1.0f, false, {}}}, false, 0.5, "small.mp4", false};
    auto out = export_clip(req, services());
    ASSERT_TRUE(out) << out.error().chained();
    const double target_bytes = 0.5 * 1024 * 1000;  // the megabyte of the rate arithmetic: 8 x 1024 kbit
    const double size = static_cast<double>(fs::file_size(*out));
    EXPECT_LE(size, target_bytes);
    EXPECT_GE(size, 0.9 * target_bytes);
}

// A zero-length segment such as 0.8–0.8 counts as ending before it starts. An ffmpeg failure on a
// non-video source is prefixed "export failed: ", leaves no output and no temporary file, and does
// not invalidate the stats.
TEST_F(ExportSystem, RefusalsLeaveNothingBehind) {
    make_named_clip(clips / "a.mp4", {.seconds = 1, .tracks = {"Desktop"}});
    auto svc = services();
    ExportRequest req{clips / "a.mp4", {}, {}, false, std::nullopt, "x.mp4", false};
    EXPECT_EQ(export_clip(req, svc).error().chained(), "no segments selected");
    req.segments = {{0, 0.5}, {0.8, 0.8}};
    EXPECT_EQ(export_clip(req, svc).error().chained(), "a segment ends before it starts");

    testing::spit(clips / "broken.mp4", "not a video at all");
    req.source = clips / "broken.mp4";
    req.segments = {{0, 0.5}};
    auto broken = export_clip(req, svc);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().chained().starts_with("export failed: ")) << broken.error().chained();
    EXPECT_FALSE(fs::exists(clips / "x.mp4"));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(stats_dropped, 0);
}

// The encoder trial is an ffmpeg run of its own: it waits until the request
// has passed its checks, and an export that copies the video needs none.
TEST_F(ExportSystem, TheEncoderTrialRunsOnlyForAnAcceptedEncodingExport) {
    // Validation failures and a missing source fail before any trial. The copy from 1 s, a
    // keyframe with a GOP of 30, runs none, and only the re-encoded cut runs exactly one.
    make_named_clip(clips / "a.mp4", {.seconds = 2, .gop = 30, .tracks = {"Desktop"}});
    const std::vector<EditTrack> desktop = {{0, "Desktop", 1.0f, false, {}}};
    struct Case {
        const char* what;
        ExportRequest req;
        bool succeeds;
        int trials;
    };
    const std::vector<Case> cases = {
        {"no segments", {clips / "a.mp4", {}, desktop, false, std::nullopt, "c1.mp4", false}, false, 0},
        {"a backwards segment", {clips / "a.mp4", {{1, 0.5}}, desktop, false, std::nullopt, "c2.mp4", false}, false, 0},
        {"a missing source",
         {clips / "gone.mp4", {{0.5, 1.5}}, desktop, false, std::nullopt, "c3.mp4", false},
         false,
         0},
        {"a copy from a key frame",
         {clips / "a.mp4", {{1, 2}}, desktop, false, std::nullopt, "c4.mp4", false},
         true,
         0},
        {"a re-encoded cut", {clips / "a.mp4", {{0.5, 1.5}}, desktop, false, std::nullopt, "c5.mp4", false}, true, 1},
    };
    for (const auto& c : cases) {
        int trials = 0;
        auto svc = services();
        // Each case has a fresh counter, captured by reference so export_clip's calls show up
        // here.
        svc.video_encoder = [&trials] {
            ++trials;
            return ExportVideoEncoder::x264;
        };
        auto out = export_clip(c.req, svc);
        EXPECT_EQ(out.has_value(), c.succeeds) << c.what << ": " << (out ? out->string() : out.error().chained());
        EXPECT_EQ(trials, c.trials) << c.what;
    }
}

// A disk that fills up while ffmpeg writes (ffmpeg 5.1 may exit 0 when only
// the index did not fit): the export fails with the cause and leaves
// nothing behind.
TEST_F(ExportSystem, AFullDiskIsAFailureAndLeavesNoClip) {
    // The filesystem is 85 % of the source's size, so a re-encode of the whole 4 s clip cannot
    // fit. The test is skipped where such a filesystem cannot be mounted.
    const fs::path source = scratch / "source.mp4";
    make_named_clip(source, {.seconds = 4, .gop = 30, .tracks = {}});
    const auto source_size = fs::file_size(source);
    testing::SmallFileSystem disk(scratch / "small", source_size * 85 / 100);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    auto svc = services();
    svc.clip_dir = disk.path();
    ExportRequest req{source, {{0, 4}}, {}, false, std::nullopt, "cut.mp4", false};
    auto out = export_clip(req, svc);
    ASSERT_FALSE(out) << "exported to " << out->string();
    EXPECT_TRUE(out.error().chained().starts_with("export failed: ")) << out.error().chained();
    // The match starts after the first letter, so "No space" and "no space" both pass.
    EXPECT_TRUE(out.error().chained().ends_with("o space left on device")) << out.error().chained();
    EXPECT_TRUE(fs::is_empty(disk.path())) << "something was left on the full disk";
    EXPECT_TRUE(indexed.empty());
    EXPECT_EQ(stats_dropped, 0);

    // With room, the same export works.
    svc.clip_dir = clips;
    // The same request into the roomy clip folder succeeds, so the failure above came from the
    // space alone.
    auto roomy = export_clip(req, svc);
    ASSERT_TRUE(roomy) << roomy.error().chained();
    EXPECT_NEAR(probe_media(*roomy).duration, 4.0, 0.1);
}

// While ffmpeg writes, the clip folder holds nothing the library, retention
// or the upload thread would take for a clip: the file being written ends in
// ".mp4.tmp" (so a crash leaves no broken clip either). A wrapper in front of
// the real ffmpeg notes the folder as the export starts writing.
TEST_F(ExportSystem, TheFileBeingWrittenIsNeverAClip) {
    make_named_clip(clips / "a.mp4", {.seconds = 2, .tracks = {"Desktop"}});
    const fs::path bin = scratch / "bin";
    fs::create_directories(bin);
    const fs::path seen = scratch / "seen.txt";
    // The wrapper lists the clip folder, hidden names included, then runs the real ffmpeg. The ">"
    // redirect keeps only the listing from the last ffmpeg start.
    testing::spit(bin / "ffmpeg", "#!/bin/sh\nls -A \"$CLIPS\" > \"$SEEN\"\nexec /usr/bin/ffmpeg \"$@\"\n");
    // owner_all makes the script executable; without it PATH lookup would skip it.
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    // Prepending puts the wrapper ahead of the real ffmpeg; the current PATH must be set.
    ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));
    ScopedEnv folder("CLIPS", clips.string());
    ScopedEnv log("SEEN", seen.string());

    ExportRequest req{clips / "a.mp4", {{0, 1}}, {{0, "Desktop", 1.0f, false, {}}}, false, std::nullopt,
                      "cut.mp4",       false};
    auto out = export_clip(req, services());
    ASSERT_TRUE(out) << out.error().chained();
    EXPECT_EQ(*out, clips / "cut.mp4");
    std::vector<std::string> during;
    std::istringstream lines(testing::slurp(seen));
    for (std::string line; std::getline(lines, line);) during.push_back(line);
    int writing = 0;
    // Exactly one ".dulo-export-…mp4.tmp" must exist during the write, and no name but the source
    // may end in ".mp4".
    for (const auto& name : during) {
        if (name.starts_with(".dulo-export-") && name.ends_with(".mp4.tmp")) ++writing;
        if (name != "a.mp4") {
            EXPECT_FALSE(name.ends_with(".mp4")) << name << " would list as a clip";
        }
    }
    EXPECT_EQ(writing, 1) << testing::slurp(seen);
    EXPECT_NEAR(probe_media(*out).duration, 1.0, 0.1);
    EXPECT_TRUE(leftovers().empty());
}

// A free name is returned unchanged, and taken ones are numbered " (n)" from 2. A name without an
// extension gains ".mp4" only when it is numbered.
TEST_F(ExportSystem, FreeNamesAndNoOverwrite) {
    testing::spit(clips / "cut.mp4", "x");
    auto second = unique_export_path(clips / "cut.mp4");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, clips / "cut (2).mp4");
    testing::spit(clips / "cut (2).mp4", "x");
    EXPECT_EQ(*unique_export_path(clips / "cut.mp4"), clips / "cut (3).mp4");
    EXPECT_EQ(*unique_export_path(clips / "noext"), clips / "noext");
    testing::spit(clips / "noext", "x");
    EXPECT_EQ(*unique_export_path(clips / "noext"), clips / "noext (2).mp4");

    // A long name stays within a file name's limit when it is numbered.
    const std::string long_stem(250, 'l');
    testing::spit(clips / (long_stem + ".mp4"), "x");
    // 250 + ".mp4" is 254 characters; the stem is cut to 241, so with " (2).mp4" the name totals
    // 249.
    auto numbered = unique_export_path(clips / (long_stem + ".mp4"));
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->filename().string(), std::string(241, 'l') + " (2).mp4");

    // With cut.mp4 and cut (2).mp4 already present, this takes every number up to 999, and the
    // search then fails.
    for (int n = 3; n <= 999; ++n) testing::spit(clips / fmt::format("cut ({}).mp4", n), "x");
    auto full = unique_export_path(clips / "cut.mp4");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().chained(), fmt::format("no free file name for {}", (clips / "cut.mp4").string()));
}

TEST_F(ExportSystem, ReplaceMovesTheSourceToTheTrashAfterTheExport) {
    make_named_clip(clips / "orig.mp4", {.seconds = 3, .tracks = {"Mix", "Desktop"}});
    // A relative output with a folder part is resolved against the clip folder.
    ExportRequest req{"orig.mp4", {{0, 1}, {2, 3}}, {{1, "Desktop", 1.0f, false, {}}}, false, std::nullopt, "orig.mp4",
                      true};
    // The absolute path replaces the relative source used above.
    req.source = clips / "orig.mp4";
    // The output has the source's own name and replace is set, so the export lands on orig.mp4 and
    // the old file goes to the trash. 0–1 plus 2–3 gives 2 s.
    auto out = export_clip(req, services());
    ASSERT_TRUE(out) << out.error().chained();
    EXPECT_EQ(*out, clips / "orig.mp4");
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_TRUE(fs::exists(clips / ".dulo" / "trash" / "orig.mp4"));
    EXPECT_NEAR(probe_media(*out).duration, 2.0, 0.1);
    EXPECT_TRUE(leftovers().empty());

    // A replace onto a different file that exists is refused before any work.
    make_named_clip(clips / "other.mp4", {.seconds = 1, .tracks = {"Desktop"}});
    // Replace frees only the source's own name; another existing file gives the same no-free-name
    // error, and nothing more is trashed.
    req.output = "other.mp4";
    auto refused = export_clip(req, services());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chained(), fmt::format("no free file name for {}", (clips / "other.mp4").string()));
    EXPECT_EQ(trashed.size(), 1u);
}

}  // namespace
}  // namespace brivet::edit
