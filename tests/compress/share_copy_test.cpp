// Share copies made by the real ffmpeg.
#include "compress/share_copy.hpp"

#include <gtest/gtest.h>

#include "base/process.hpp"
#include "compress/share_record.hpp"
#include "edit/clip_fixture.hpp"
#include "edit/media_probe.hpp"
#include "shell/recorded_app.hpp"
#include "support/test_env.hpp"

namespace brivet::compress {
namespace {

namespace fs = std::filesystem;
using brivet::testing::ScratchDir;

// Turns every recorded event into a progress number. Each event must be a share-progress event
// with an empty window name, which means it goes to every window. std::stod throws on a payload
// that is not a number, so a malformed payload makes the test fail.
std::vector<double> progress_of(const RecordedApp& app) {
    std::vector<double> out;
    for (const auto& e : app.events()) {
        EXPECT_EQ(e.event, "share-progress");
        EXPECT_EQ(e.window, "");  // every window
        out.push_back(std::stod(e.payload));
    }
    return out;
}

// Each test gets a fresh scratch folder. Only clips is created up front. data stays absent until
// the share code makes its own share folder inside it, so tests can check whether that folder
// appeared.
class ShareCopy : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path data = scratch / "data";
    fs::path clips = scratch / "clips";
    void SetUp() override { fs::create_directories(clips); }
};

TEST_F(ShareCopy, NoLimitOrAFittingClipIsSharedAsItIs) {
    testing::make_named_clip(clips / "a.mp4", {.seconds = 1, .tracks = {"Desktop"}});
    const auto size_mb = static_cast<double>(fs::file_size(clips / "a.mp4")) / 1e6;
    // None of these four targets may trigger an encode: none, zero, negative, and exactly the
    // clip's own size in MB (bytes / 1e6). The last one shows that a clip sitting right at the
    // limit counts as fitting.
    for (std::optional<double> target : {std::optional<double>{}, std::optional<double>{0.0},
                                         std::optional<double>{-5.0}, std::optional<double>{size_mb}}) {
        RecordedApp app;
        auto r = prepare_share(clips / "a.mp4", target, data, app);
        ASSERT_TRUE(r) << r.error().chained();
        EXPECT_EQ(*r, clips / "a.mp4");
        EXPECT_TRUE(app.events().empty());
    }
    // No copy was needed, so the share folder under data was never created.
    EXPECT_FALSE(fs::exists(data / "share"));
}

TEST_F(ShareCopy, CompressesUnderTheLimitWithProgressThenReuses) {
    testing::make_named_clip(clips / "Ranked match.mp4", {.seconds = 6, .tracks = {"Mix", "Desktop"}, .noise = 10});
    // The source must be over 2 MB so that a 1 MB target really forces compression.
    ASSERT_GT(fs::file_size(clips / "Ranked match.mp4"), 2'000'000u);
    // A copy that an earlier run left unfinished long ago.
    fs::create_directories(data / "share");
    const fs::path cut_short = data / "share" / ".share-1-1700000000000-0.mp4.tmp";
    testing::spit(cut_short, "partial");
    // The file is dated an hour back so that prepare_share treats it as stale and deletes it,
    // which is checked below.
    fs::last_write_time(cut_short, fs::file_time_type::clock::now() - std::chrono::hours(1));
    RecordedApp app;
    auto r = prepare_share(clips / "Ranked match.mp4", 1.0, data, app);
    ASSERT_TRUE(r) << r.error().chained();
    // The copy is named from the clip's stem plus the whole-MB target in brackets, and it lives in
    // data/share.
    EXPECT_EQ(*r, data / "share" / "Ranked match [1MB].mp4");
    EXPECT_FALSE(fs::exists(cut_short));
    EXPECT_LE(fs::file_size(*r), 1'000'000u);
    auto m = testing::probe_media(*r);
    ASSERT_EQ(m.of_type("video").size(), 1u);
    // The source has two audio tracks, but the copy keeps a single stereo stream.
    ASSERT_EQ(m.of_type("audio").size(), 1u);  // the first audio stream only
    EXPECT_EQ(m.of_type("audio")[0]->channels, 2);
    EXPECT_NEAR(m.duration, 6.0, 0.2);

    auto progress = progress_of(app);
    // At least three progress events are required. Values never drop and stay at or below 99 until
    // a final 100. A second-to-last value above 50 proves progress was reported during the encode,
    // not only at the end.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.back(), 100.0);
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
    for (size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_LE(progress[i], 99.0);
    EXPECT_GT(progress[progress.size() - 2], 50.0);

    // A second call hands out the same copy without encoding it again.
    const auto first_write = fs::last_write_time(*r);
    RecordedApp again;
    auto reused = prepare_share(clips / "Ranked match.mp4", 1.0, data, again);
    ASSERT_TRUE(reused);
    EXPECT_EQ(*reused, *r);
    EXPECT_EQ(fs::last_write_time(*r), first_write);
    // Reusing a copy emits exactly one 100 event and does not touch the file.
    EXPECT_EQ(progress_of(again), std::vector<double>{100.0});

    // Nothing but the copy and its record stays in the share folder.
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(data / "share")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The record is named '.' + copy name + '.source.json' and sits beside the copy. The stale
    // .tmp file is gone and no other leftovers remain.
    EXPECT_EQ(names, (std::vector<std::string>{".Ranked match [1MB].mp4.source.json", "Ranked match [1MB].mp4"}));
}

TEST_F(ShareCopy, AnotherClipOfTheSameNameIsNotHandedTheCopy) {
    testing::make_named_clip(clips / "round.mp4", {.seconds = 2, .tracks = {"Desktop"}, .noise = 10});
    fs::create_directories(scratch / "other");
    testing::make_named_clip(scratch / "other" / "round.mp4", {.seconds = 3, .tracks = {"Desktop"}, .noise = 10});
    RecordedApp app;
    // The third argument matches each clip's length in seconds (2 here, 3 for the other clip). The
    // share folder is passed directly rather than the data root.
    auto first = compress_for_share(clips / "round.mp4", 0.4, 2, data / "share", app);
    ASSERT_TRUE(first) << first.error().chained();
    auto first_write = fs::last_write_time(*first);
    // The record stores the source path. That is what lets a later call see that an existing copy
    // of the same name came from a different clip.
    auto record = read_share_record(*first);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->path, (clips / "round.mp4").string());

    RecordedApp other_app;
    auto second = compress_for_share(scratch / "other" / "round.mp4", 0.4, 3, data / "share", other_app);
    ASSERT_TRUE(second) << second.error().chained();
    EXPECT_EQ(*second, *first);  // same name, encoded again from the other clip
    // A changed write time and a 3-second duration both show the copy was rebuilt from the other
    // clip rather than reused.
    EXPECT_NE(fs::last_write_time(*second), first_write);
    EXPECT_NEAR(testing::probe_media(*second).duration, 3.0, 0.2);
    EXPECT_GT(progress_of(other_app).size(), 1u);
}

// The bitrate is only a request: one second of noise at 640x360 comes out
// about two thirds over a 1 MB limit on the first pass. Such a copy is never
// handed out: it is encoded again smaller, or the share fails.
TEST_F(ShareCopy, AnOversizedCopyIsEncodedAgainOrRefused) {
    const fs::path source = clips / "noise.mp4";
    // Builds a deliberately large source: a 1 s 640x360 test pattern with strong per-frame noise,
    // plus one second of noise audio. It is encoded at fixed QP 12 and checked below to exceed 4
    // MB.
    Command make{
        "ffmpeg",
        {"-hide_banner", "-loglevel", "error",    "-y",
         "-f",           "lavfi",     "-i",       "testsrc2=size=640x360:rate=30:duration=1,noise=alls=60:allf=t",
         "-f",           "lavfi",     "-i",       "anoisesrc=d=1:a=0.3:r=48000",
         "-c:v",         "libx264",   "-preset",  "ultrafast",
         "-qp",          "12",        "-pix_fmt", "yuv420p",
         "-c:a",         "aac",       "-ac",      "2",
         source.string()},
        {},
        {}};
    auto made = run_process(make);
    ASSERT_TRUE(made && made->status.success());
    ASSERT_GT(fs::file_size(source), 4'000'000u);

    RecordedApp app;
    auto fitted = compress_for_share(source, 1.0, 1.0, data / "share", app);
    ASSERT_TRUE(fitted) << fitted.error().chained();
    EXPECT_LE(fs::file_size(*fitted), 1'000'000u);
    auto m = testing::probe_media(*fitted);
    EXPECT_EQ(m.of_type("video").size(), 1u);
    EXPECT_EQ(m.of_type("audio").size(), 1u);
    EXPECT_NEAR(m.duration, 1.0, 0.2);
    EXPECT_EQ(progress_of(app).back(), 100.0);

    // A limit below what the sound alone needs cannot be met.
    RecordedApp refused_app;
    // 0.02 MB over one second is 20,000 bytes. Every attempt comes out too large, so the call
    // returns an error naming the limit exactly as it was given.
    auto refused = compress_for_share(source, 0.02, 1.0, data / "share", refused_app);
    ASSERT_FALSE(refused) << "handed out " << refused->string() << " of " << fs::file_size(*refused) << " bytes";
    EXPECT_EQ(refused.error().chained(), "could not fit the clip into 0.02 MB");

    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(data / "share")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The refused attempt leaves nothing behind; only the earlier fitted copy and its record
    // remain.
    EXPECT_EQ(names, (std::vector<std::string>{".noise [1MB].mp4.source.json", "noise [1MB].mp4"}));
}

TEST_F(ShareCopy, FailedEncodingLeavesNoCopy) {
    // 4000 bytes of 'x' are not media, so ffmpeg fails. A duration of 0 is passed as for an
    // unprobed clip.
    testing::spit(clips / "broken.mp4", std::string(4000, 'x'));
    RecordedApp app;
    auto r = compress_for_share(clips / "broken.mp4", 0.001, 0, data / "share", app);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chained(), "could not compress the clip to 0.001 MB");
    EXPECT_TRUE(app.events().empty());
    // fs::is_empty throws on a missing path, so this also requires that the share folder exists,
    // created and then left empty.
    EXPECT_TRUE(fs::is_empty(data / "share"));
}

TEST_F(ShareCopy, MissingFfmpegIsReported) {
    testing::make_named_clip(clips / "c.mp4", {.seconds = 1, .tracks = {"Desktop"}, .noise = 10});
    // Pointing PATH at a folder that does not exist means ffmpeg cannot be found. The error ends
    // with the system's text for the failed start.
    testing::ScopedEnv no_path("PATH", (scratch / "nothing").string());
    RecordedApp app;
    auto r = compress_for_share(clips / "c.mp4", 0.01, 1, data / "share", app);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chained(), "could not start ffmpeg: No such file or directory");
    EXPECT_TRUE(fs::is_empty(data / "share"));
}

}  // namespace
}  // namespace brivet::compress
