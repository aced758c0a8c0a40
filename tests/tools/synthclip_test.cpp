/*
 * Runs the brivet-synthclip binary as a child process with scratch HOME and XDG_RUNTIME_DIR and
 * checks the outcome from outside. A good run must print only the clip's path, and ffprobe must
 * find one H.264 video stream and three AAC tracks of matching length, plus index files in the
 * data folder. Fake ffmpeg scripts on PATH check that a start with no usable encoder exits 1 with
 * a reason, and bad arguments must give exit code 2 and a usage line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/process.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

TEST(Synthclip, WritesAClipWithMixAndTracks) {
    // Three separate scratch folders, so anything the tool writes under HOME or the runtime folder
    // lands in throw-away places and is removed when the test ends.
    ScratchDir out, runtime, home;
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
    ScopedEnv h("HOME", home.path().string());
    auto run =
        run_process(Command{BRIVET_BINARY_DIR "/brivet-synthclip", {out.path().string(), "3", "320x180"}, {}, {}});
    ASSERT_TRUE(run) << run.error().chained();
    ASSERT_TRUE(run->status.success()) << run->err;
    // Standard output is the path and nothing else.
    std::string path = run->out;
    ASSERT_TRUE(path.ends_with("\n"));
    // Drops the one trailing newline, so the find below proves stdout held exactly one line.
    path.pop_back();
    EXPECT_EQ(path.find('\n'), std::string::npos);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(std::filesystem::path(path).parent_path(), out.path());

    // Requests each stream's codec, size, duration, handler_name tag and default flag, as JSON.
    auto probe = run_process(Command{"ffprobe",
                                     {"-v", "error", "-show_entries",
                                      "stream=codec_type,codec_name,duration,width,height:stream_tags=handler_name:"
                                      "stream_disposition=default",
                                      "-of", "json", path},
                                     {},
                                     {}});
    ASSERT_TRUE(probe && probe->status.success());
    const auto streams = nlohmann::json::parse(probe->out)["streams"];
    // One video stream followed by three audio streams.
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(streams[0]["codec_name"], "h264");
    EXPECT_EQ(streams[0]["width"], 320);
    // Audio tracks in this order; only the first one, Mix, may be the default track.
    const char* names[] = {"Mix", "Desktop", "Mic"};
    const double video = std::stod(streams[0]["duration"].get<std::string>());
    EXPECT_GT(video, 1.5);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(streams[i]["codec_name"], "aac");
        EXPECT_EQ(streams[i]["tags"]["handler_name"], names[i - 1]);
        EXPECT_EQ(streams[i]["disposition"]["default"], i == 1 ? 1 : 0);
        // Each audio track must run within 0.1 s of the video.
        EXPECT_NEAR(std::stod(streams[i]["duration"].get<std::string>()), video, 0.1);
    }
    // The library indexed it: metadata and thumbnail in the data folder.
    const auto stem = std::filesystem::path(path).stem().string();
    EXPECT_TRUE(std::filesystem::exists(out.path() / ".dulo" / (stem + ".json")));
    EXPECT_TRUE(std::filesystem::exists(out.path() / ".dulo" / (stem + ".jpg")));
}

TEST(Synthclip, ReportsAStartWithoutAnEncoderAndExits) {
    // Fake ffmpegs on PATH for which no encoder can be chosen: the tool says
    // why and exits 1 (it used to tear down a half-built recorder and crash).
    struct Case {
        const char* name;
        const char* script;
        const char* message;
    };
    // The first fake prints nothing and exits 0, so no encoder is listed. The second lists libx264
    // only for an -encoders call and fails every other call, so every trial encode fails.
    const Case cases[] = {
        {"nothing listed", "#!/bin/sh\nexit 0\n", "could not start: ffmpeg reported no encoders"},
        {"every trial fails", "#!/bin/sh\ncase \"$*\" in *-encoders*) echo ' V....D libx264  x' ;; *) exit 1 ;; esac\n",
         "could not start: no usable H.264 encoder. Last attempt — libx264: trial encode failed"},
    };
    for (const auto& c : cases) {
        ScratchDir out, runtime, home, bin;
        testing::spit(bin / "ffmpeg", c.script);
        // Makes the script executable; the PATH set below puts bin first, so this script shadows
        // any system ffmpeg.
        std::filesystem::permissions(bin / "ffmpeg", std::filesystem::perms::owner_all);
        ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
        ScopedEnv h("HOME", home.path().string());
        ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");
        auto run =
            run_process(Command{BRIVET_BINARY_DIR "/brivet-synthclip", {out.path().string(), "1", "64x64"}, {}, {}});
        ASSERT_TRUE(run) << run.error().chained();
        // A signal of 0 shows the tool exited on its own instead of crashing.
        EXPECT_EQ(run->status.signal, 0) << c.name << ": " << run->err;
        EXPECT_EQ(run->status.code, 1) << c.name << ": " << run->err;
        EXPECT_NE(run->err.find(c.message), std::string::npos) << c.name << ": " << run->err;
        // On failure, nothing may go to stdout, since stdout carries only the clip's path.
        EXPECT_EQ(run->out, "") << c.name;
    }
}

TEST(Synthclip, RejectsBadArguments) {
    // Only two arguments are given and the second, "zero", is not a number, so the tool must
    // refuse them with exit code 2.
    auto run = run_process(Command{BRIVET_BINARY_DIR "/brivet-synthclip", {"/nonexistent", "zero"}, {}, {}});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status.code, 2);
    EXPECT_NE(run->err.find("usage: brivet-synthclip"), std::string::npos);
}

}  // namespace
}  // namespace brivet
