// The upload thread's passes against the checking store: order, markers,
// what is skipped, the full-screen pause, and the first failure ending a pass.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "cloud/endpoint.hpp"
#include "cloud/peers.hpp"
#include "cloud/storage.hpp"
#include "cloud/upload_marker.hpp"
#include "cloud/upload_thread.hpp"
#include "library/upload_marker_reader.hpp"

namespace brivet::cloud {
namespace {

namespace fs = std::filesystem;
using testing::spit;

class ScriptedFullscreen : public platform::FullscreenProbe {
public:
    // Answers in turn; the last answer repeats.
    explicit ScriptedFullscreen(std::vector<bool> answers) : answers_(std::move(answers)) {}
    bool foreground_is_fullscreen() override {
        ++calls;
        bool a = answers_[std::min(next_, answers_.size() - 1)];
        ++next_;
        return a;
    }
    int calls = 0;

private:
    std::vector<bool> answers_;
    std::size_t next_ = 0;
};

class UploadPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = peers.start_store();
        ASSERT_TRUE(s);
        store.emplace(*s);
        cfg = peers.store_config(*store);
        clips = peers.dir() / "clips";
        fs::create_directories(clips);
    }
    // A clip last written age_secs ago.
    fs::path clip(const std::string& name, int age_secs, const std::string& bytes = "data") {
        const fs::path p = clips / name;
        spit(p, bytes + name);
        set_age(p, age_secs);
        return p;
    }
    void set_age(const fs::path& p, int age_secs) {
        const timespec t{time(nullptr) - age_secs, 0};
        const timespec times[2] = {t, t};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    std::vector<std::string> put_paths() {
        std::vector<std::string> out;
        const nlohmann::json log = store->log();
        for (const auto& r : log["requests"]) {
            if (r["method"] == "PUT") out.push_back(r["url"]);
        }
        return out;
    }

    testing::CloudPeers peers;
    std::optional<testing::PeerControl> store;
    CloudConfig cfg;
    fs::path clips;
};

TEST_F(UploadPassTest, UploadsClipsWithoutMarkersNewestFirst) {
    auto oldest = clip("oldest.mp4", 3000);
    auto middle = clip("middle.MP4", 2000);
    auto newest = clip("newest.mp4", 1000);
    auto blank = clip("blank.mp4", 500);
    ASSERT_TRUE(write_upload_marker(blank, "  "));
    clip(".dulo-export-1700000000000.mp4", 500);
    // Files still being written (or cut short by a crash) are never clips.
    clip(".dulo-export-1700000000001.mp4.tmp", 500);
    clip("Brivet 2025-03-07 21-05-09.mp4.tmp", 500);
    clip("still writing.mp4", 0);
    clip("notes.txt", 5000);

    ScriptedFullscreen never({false});
    auto report = run_upload_pass(cfg, clips, never, std::chrono::system_clock::now());
    EXPECT_TRUE(report.listed);
    EXPECT_EQ(report.uploaded, 3);
    EXPECT_EQ(never.calls, 0);  // pause_while_gaming is off
    EXPECT_EQ(put_paths(),
              (std::vector<std::string>{"/clips/" + clip_object_key(newest), "/clips/" + clip_object_key(middle),
                                        "/clips/" + clip_object_key(oldest)}));
    for (const auto& p : {oldest, middle, newest})
        EXPECT_EQ(read_upload_marker(p), object_url(cfg, clip_object_key(p)));
    EXPECT_EQ(read_upload_marker(blank), "");
    EXPECT_EQ(read_upload_marker(clips / "still writing.mp4"), std::nullopt);

    // A second pass has nothing to do.
    EXPECT_EQ(run_upload_pass(cfg, clips, never, std::chrono::system_clock::now()).uploaded, 0);
    EXPECT_EQ(put_paths().size(), 3u);
    EXPECT_EQ(store->log()["refused"], 0);
}

TEST_F(UploadPassTest, TheFirstFailureEndsThePass) {
    clip("older.mp4", 3000);
    fs::create_directory(clips / "broken.mp4");
    set_age(clips / "broken.mp4", 1000);
    ScriptedFullscreen never({false});
    auto report = run_upload_pass(cfg, clips, never, std::chrono::system_clock::now());
    EXPECT_EQ(report.uploaded, 0);
    EXPECT_TRUE(put_paths().empty());
    EXPECT_EQ(read_upload_marker(clips / "older.mp4"), std::nullopt);
}

TEST_F(UploadPassTest, AFullScreenWindowHoldsThePassOff) {
    clip("a.mp4", 3000);
    clip("b.mp4", 2000);
    cfg.pause_while_gaming = true;

    ScriptedFullscreen always({true});
    auto held = run_upload_pass(cfg, clips, always, std::chrono::system_clock::now());
    EXPECT_FALSE(held.listed);
    EXPECT_EQ(always.calls, 1);

    // In front only after the first upload: the pass stops before the second.
    ScriptedFullscreen later({false, false, true});
    auto partial = run_upload_pass(cfg, clips, later, std::chrono::system_clock::now());
    EXPECT_EQ(partial.uploaded, 1);
    EXPECT_EQ(later.calls, 3);
    EXPECT_TRUE(read_upload_marker(clips / "b.mp4"));
    EXPECT_FALSE(read_upload_marker(clips / "a.mp4"));

    CloudConfig off = cfg;
    off.enabled = false;
    ScriptedFullscreen unused({false});
    EXPECT_FALSE(run_upload_pass(off, clips, unused, std::chrono::system_clock::now()).listed);
    EXPECT_EQ(unused.calls, 0);
}

TEST_F(UploadPassTest, TheLoopReadsTheSettingsInForceAndStops) {
    auto c = clip("loop.mp4", 3000);
    std::atomic<int> asked = 0;
    UploadSettingsSource settings = [&] {
        ++asked;
        return UploadSettings{cfg, clips};
    };
    ScriptedFullscreen never({false});
    std::jthread thread(
        [&](std::stop_token stop) { upload_loop(settings, never, std::chrono::milliseconds(20), stop); });
    for (int i = 0; i < 500 && !read_upload_marker(c); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(read_upload_marker(c));
    EXPECT_GE(asked.load(), 1);
    thread.request_stop();
    thread.join();
}

}  // namespace
}  // namespace brivet::cloud
