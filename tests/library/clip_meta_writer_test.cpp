// Probing and metadata writing with the real ffprobe and ffmpeg.
#include "library/clip_meta_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/process.hpp"
#include "library/clip_fixture.hpp"
#include "library/clip_layout.hpp"
#include "library/clip_list.hpp"
#include "library/indexing.hpp"
#include "library/probe.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;

// Each test gets its own scratch folder, and its clips are made with the real ffmpeg.
class ClipMetaWriter : public ::testing::Test {
protected:
    ScratchDir dir;
};

// Uses a 2-second 320x180 clip at 30 fps; the duration is checked only to within 0.1 s.
TEST_F(ClipMetaWriter, ProbesARealClip) {
    auto clip = dir / "a.mp4";
    testing::make_clip(
        clip, {.seconds = 2.0, .width = 320, .height = 180, .fps = 30, .gop = 30, .tracks = {"Desktop", "Mix"}});
    auto m = probe_clip(clip);
    ASSERT_TRUE(m) << m.error().chained();
    EXPECT_NEAR(m->duration_secs, 2.0, 0.1);
    EXPECT_EQ(m->width, 320u);
    EXPECT_EQ(m->height, 180u);
    EXPECT_DOUBLE_EQ(m->fps, 30.0);
    // Stream titles are not handler names: both streams are nameless.
    EXPECT_EQ(m->tracks, (std::vector<std::string>{"Track 1", "Track 2"}));
}

// The first stream keeps ffmpeg's default handler, which reads as an unnamed track and gets its
// position name.
TEST_F(ClipMetaWriter, HandlerNamesNameTheTracksExceptTheDefault) {
    auto clip = dir / "h.mp4";
    testing::make_clip_with_handlers(clip, {"", "Mic"});
    auto m = probe_clip(clip);
    ASSERT_TRUE(m) << m.error().chained();
    EXPECT_EQ(m->tracks, (std::vector<std::string>{"Track 1", "Mic"}));
}

// A missing path fails before ffprobe runs, with the "is not a clip file" message. A file that is
// not video reaches ffprobe and fails there.
TEST_F(ClipMetaWriter, ProbeFailures) {
    auto missing = probe_clip(dir / "missing.mp4");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().chained(), (dir / "missing.mp4").string() + " is not a clip file");

    auto junk = dir / "junk.mp4";
    testing::spit(junk, "not a video");
    auto bad = probe_clip(junk);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().chained(), "ffprobe failed on " + junk.string());

    // A folder named like a clip is not handed to ffprobe.
    fs::create_directory(dir / "old.mp4");
    EXPECT_FALSE(probe_clip(dir / "old.mp4"));
}

// With PATH pointing at a folder that holds no programs, the error chain has two links: the outer
// context and the OS reason the start failed.
TEST_F(ClipMetaWriter, ProbeReportsAMissingProgram) {
    testing::ScopedEnv path("PATH", (dir / "empty-bin").string());
    auto clip = dir / "a.mp4";
    testing::spit(clip, "x");
    auto r = probe_clip(clip);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outermost(), "failed to run ffprobe");
    EXPECT_EQ(r.error().chain().size(), 2u);
    EXPECT_EQ(r.error().innermost(), std::string(strerror(ENOENT)));
}

// The working directory is restored before any assertion, because a failing ASSERT returns early
// and would leave the process inside the scratch folder. Both a probe and a full write must
// succeed on a name that begins with a dash.
TEST_F(ClipMetaWriter, RelativePathsAreMadeAbsoluteSoTheyCannotReadAsOptions) {
    auto clip = dir / "-i.mp4";
    testing::make_clip_with_handlers(clip, {"Desk"});
    fs::path old = fs::current_path();
    fs::current_path(dir.path());
    auto m = probe_clip("-i.mp4");
    auto w = write_clip_meta("-i.mp4", std::nullopt, std::nullopt);
    fs::current_path(old);
    ASSERT_TRUE(m) << m.error().chained();
    EXPECT_EQ(m->tracks, std::vector<std::string>{"Desk"});
    ASSERT_TRUE(w) << w.error().chained();
    EXPECT_TRUE(fs::exists(dir / ".dulo" / "-i.jpg"));
}

// The title keeps its spaces, but an all-space game is dropped. The thumbnail is scaled to width
// 480 with the height kept in proportion: 180 × 480 / 320 = 270.
TEST_F(ClipMetaWriter, WritesMetadataAndThumbnailWithLabels) {
    auto clip = dir / "Clip.MP4";
    testing::make_clip(clip, {.seconds = 2.0, .width = 320, .height = 180, .fps = 30, .gop = 30, .tracks = {"Mix"}});
    ASSERT_TRUE(write_clip_meta(clip, std::string(" Window "), std::string("   ")));

    auto text = testing::slurp(dir / ".dulo" / "Clip.json");
    auto meta = parse_clip_meta(text);
    ASSERT_TRUE(meta);
    EXPECT_EQ(text, serialize_clip_meta(*meta));  // compact, no final newline
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(meta->foreground_title, " Window ");
    EXPECT_FALSE(meta->game);  // blank labels are dropped
    EXPECT_EQ(meta->width, 320u);

    auto thumb = dir / ".dulo" / "Clip.jpg";
    ASSERT_TRUE(fs::exists(thumb));
    auto tm = probe_clip(thumb);  // ffprobe reads the JPEG's size the same way
    ASSERT_TRUE(tm);
    EXPECT_EQ(tm->width, 480u);
    EXPECT_EQ(tm->height, 270u);
}

// If ffmpeg read x%d as an image sequence pattern, it would write frame 1 to x1.jpg, so the
// unrelated file there must survive unchanged.
TEST_F(ClipMetaWriter, PercentSignsInNamesAreTakenLiterally) {
    auto clip = dir / "x%d.mp4";
    testing::make_clip_with_handlers(clip, {"Mic"});
    fs::create_directories(dir / ".dulo");
    testing::spit(dir / ".dulo" / "x1.jpg", "thumbnail of the clip x1.mp4");
    ASSERT_TRUE(write_clip_meta_plain(clip));
    EXPECT_TRUE(fs::exists(dir / ".dulo" / "x%d.jpg"));
    EXPECT_EQ(testing::slurp(dir / ".dulo" / "x1.jpg"), "thumbnail of the clip x1.mp4");
}

// The metadata file is written before the thumbnail is tried, so it stays behind with width 0 and
// one unnamed track when the grab fails.
TEST_F(ClipMetaWriter, ThumbnailFailureLeavesTheNewMetadataFile) {
    // An audio-only MP4 probes fine but has no frame to grab.
    auto clip = dir / "audio.mp4";
    Command c{"ffmpeg",
              {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", clip.string()},
              {},
              {}};
    ASSERT_TRUE(run_process(c).value().status.success());
    auto r = write_clip_meta_plain(clip);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chained(), "ffmpeg thumbnail failed");
    auto meta = parse_clip_meta(testing::slurp(dir / ".dulo" / "audio.json"));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->tracks, std::vector<std::string>{"Track 1"});
    EXPECT_EQ(meta->width, 0u);
}

// "/" has no parent folder. A plain file in place of .dulo makes creating the data folder fail
// with ENOTDIR.
TEST_F(ClipMetaWriter, NoParentAndUnwritableDataFolder) {
    EXPECT_EQ(write_clip_meta_plain("/").error().chained(), "clip path has no parent");

    auto clip = dir / "a.mp4";
    testing::make_clip_with_handlers(clip, {"Mic"});
    testing::spit(dir / ".dulo", "a file where the data folder should be");
    auto r = write_clip_meta_plain(clip);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chained(), std::string(strerror(ENOTDIR)));
}

// ffmpeg exits 0 without writing a picture when its seek lands past the end
// of the video stream; such a thumbnail must not count as written.
TEST_F(ClipMetaWriter, TheThumbnailComesFromInsideTheVideoOrTheWriteFails) {
    // The picture lasts 0.4 s, the sound 6 s: a quarter of the clip is past
    // the last frame.
    const auto clip = dir / "short picture.mp4";
    Command make{"ffmpeg",
                 {"-hide_banner", "-loglevel", "error",   "-y",
                  "-f",           "lavfi",     "-i",      "testsrc2=size=160x90:rate=25:duration=0.4",
                  "-f",           "lavfi",     "-i",      "sine=frequency=440:duration=6",
                  "-c:v",         "libx264",   "-preset", "ultrafast",
                  "-pix_fmt",     "yuv420p",   "-c:a",    "aac",
                  clip.string()},
                 {},
                 {}};
    auto made = run_process(make);
    ASSERT_TRUE(made && made->status.success());
    const auto thumbnail = dir / ".dulo" / "short picture.jpg";

    // With the real ffmpeg the write must produce a file whose leading bytes match an image
    // header. A seek at a quarter of the 6 s clip, 1.5 s, would land past the 0.4 s of picture.
    auto written = write_clip_meta_plain(clip);
    ASSERT_TRUE(written) << written.error().chained();
    const std::string jpeg = testing::slurp(thumbnail);
    ASSERT_GE(jpeg.size(), 3u) << "no thumbnail";
    EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");

    // An ffmpeg that succeeds without writing anything.
    fs::remove(thumbnail);
    const auto bin = dir / "bin";
    fs::create_directories(bin);
    // A script named ffmpeg that exits 0 and writes nothing, placed first on PATH.
    testing::spit(bin / "ffmpeg", "#!/bin/sh\nexit 0\n");
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    {
        testing::ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));
        auto silent = write_clip_meta_plain(clip);
        ASSERT_FALSE(silent);
        EXPECT_TRUE(silent.error().chained().starts_with("ffmpeg wrote no thumbnail: the written file is unreadable: "))
            << silent.error().chained();
    }
    // After the failure no thumbnail file is left, and the data folder holds only the metadata.
    EXPECT_FALSE(fs::exists(thumbnail));
    std::vector<std::string> side_files;
    for (auto& e : fs::directory_iterator(dir / ".dulo")) side_files.push_back(e.path().filename().string());
    EXPECT_EQ(side_files, std::vector<std::string>{"short picture.json"});
}

// The seek is a quarter of the duration with three decimals, so 30.0 gives 7.500. Index 4 is that
// value, and zero, NaN and negative durations all give 0.000.
TEST(ClipMetaWriterArgs, ThumbnailCommandLine) {
    EXPECT_EQ(thumbnail_arguments(30.0, "/c/a.mp4", "/c/.dulo/a.jpg"),
              (std::vector<std::string>{"-y",           "-loglevel", "error",     "-ss",  "7.500",
                                        "-i",           "/c/a.mp4",  "-frames:v", "1",    "-vf",
                                        "scale=480:-2", "-q:v",      "4",         "-c:v", "mjpeg",
                                        "-f",           "image2",    "-update",   "1",    "/c/.dulo/a.jpg"}));
    EXPECT_EQ(thumbnail_arguments(0.0, "a", "b")[4], "0.000");
    EXPECT_EQ(thumbnail_arguments(std::nan(""), "a", "b")[4], "0.000");
    EXPECT_EQ(thumbnail_arguments(-3.0, "a", "b")[4], "0.000");
}

// A label made only of blank characters is dropped, also in the multi-byte case. Any other label
// is kept exactly, spaces included.
TEST(ClipMetaWriterArgs, LabelsAreKeptUntrimmedUnlessBlank) {
    EXPECT_FALSE(kept_label(std::nullopt));
    EXPECT_FALSE(kept_label(std::string("   ")));
    EXPECT_FALSE(kept_label(std::string("\xC2\xA0\t")));
    EXPECT_EQ(kept_label(std::string(" a ")), " a ");
}

// fresh has no side files, labelled has metadata but has lost its thumbnail, and done has both.
// Indexing handles only the first two, keeps labelled's stored title and game, and leaves
// done.json unwritten, as its unchanged time shows. The heard list is sorted because the callback
// order is not checked.
TEST_F(ClipMetaWriter, IndexingFillsWhatIsMissingAndKeepsLabels) {
    auto fresh = dir / "fresh.mp4";
    auto labelled = dir / "labelled.mp4";
    auto done = dir / "done.mp4";
    for (const auto& p : {fresh, labelled, done}) testing::make_clip_with_handlers(p, {"Mic"});
    ASSERT_TRUE(write_clip_meta(labelled, std::string("Title"), std::string("Game")));
    ASSERT_TRUE(write_clip_meta_plain(done));
    fs::remove(dir / ".dulo" / "labelled.jpg");  // valid metadata, thumbnail missing
    auto done_meta_time = fs::last_write_time(dir / ".dulo" / "done.json");

    std::vector<fs::path> heard;
    EXPECT_EQ(index_existing_clips(dir.path(), [&heard](const fs::path& clip) { heard.push_back(clip); }), 2u);
    std::ranges::sort(heard);
    EXPECT_EQ(heard, (std::vector<fs::path>{fresh, labelled}));
    EXPECT_TRUE(fs::exists(dir / ".dulo" / "fresh.jpg"));
    EXPECT_TRUE(fs::exists(dir / ".dulo" / "labelled.jpg"));
    auto meta = parse_clip_meta(testing::slurp(dir / ".dulo" / "labelled.json"));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->foreground_title, "Title");
    EXPECT_EQ(meta->game, "Game");
    EXPECT_EQ(fs::last_write_time(dir / ".dulo" / "done.json"), done_meta_time);

    // Nothing left to do; an empty or missing folder is no work either.
    EXPECT_EQ(index_existing_clips(dir.path()), 0u);
    EXPECT_EQ(index_existing_clips(dir / "missing"), 0u);
}

// A clip that fails to probe is neither counted nor reported to the callback.
TEST_F(ClipMetaWriter, IndexingCountsOnlySuccesses) {
    testing::spit(dir / "broken.mp4", "not a video");
    testing::make_clip_with_handlers(dir / "good.mp4", {"Mic"});
    std::vector<fs::path> heard;
    EXPECT_EQ(index_existing_clips(dir.path(), [&heard](const fs::path& clip) { heard.push_back(clip); }), 1u);
    EXPECT_EQ(heard, (std::vector<fs::path>{dir / "good.mp4"}));
}

}  // namespace
}  // namespace brivet
