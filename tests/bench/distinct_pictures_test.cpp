// The benchmarks' counting: new pictures in a lossy constant-rate video whose
// frames repeat pictures, and the lists of processors they pin work to.
#include "distinct_pictures.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "cpu_sets.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;

// A moving test pattern of `rate` pictures a second, made into 30 frames a
// second by repeating each picture, encoded as a recorder encodes.
void make_padded_stream(const std::filesystem::path& out, int rate, int crf) {
    Command c = command_for("ffmpeg");
    c.args = {"-hide_banner",
              "-loglevel",
              "error",
              "-f",
              "lavfi",
              "-i",
              fmt::format("testsrc2=size=320x180:rate={}:duration=2", rate),
              "-vf",
              "fps=30",
              "-c:v",
              "libx264",
              "-preset",
              "veryfast",
              "-tune",
              "zerolatency",
              "-bf",
              "0",
              "-crf",
              std::to_string(crf),
              "-pix_fmt",
              "yuv420p",
              "-f",
              "h264",
              out.string()};
    auto r = run_process(c);
    ASSERT_TRUE(r && r->status.success()) << (r ? r->err : r.error().chained());
}

TEST(DistinctPictures, CountsEachPictureOnceHoweverOftenItsFrameIsRepeated) {
    struct Case {
        int rate;  // pictures a second in the 30 frames a second
        int crf;
        std::size_t pictures;
    };
    for (const Case& c : std::vector<Case>{{30, 18, 60}, {5, 18, 10}, {5, 23, 10}, {1, 23, 2}}) {
        SCOPED_TRACE(fmt::format("{} pictures a second at crf {}", c.rate, c.crf));
        ScratchDir dir;
        make_padded_stream(dir / "clip.h264", c.rate, c.crf);
        auto changes = bench::picture_changes(dir / "clip.h264");
        ASSERT_TRUE(changes) << changes.error().chained();
        ASSERT_EQ(changes->size(), 60u);
        EXPECT_EQ(bench::new_pictures(*changes, 0, changes->size()), c.pictures);
        // Each picture is new on its first frame and on none of its copies.
        const std::size_t copies = 30 / static_cast<std::size_t>(c.rate);
        for (std::size_t i = 0; i < changes->size(); ++i) EXPECT_EQ((*changes)[i], i % copies == 0) << "frame " << i;
        // A window's first frame is compared with the frame before it.
        EXPECT_EQ(bench::new_pictures(*changes, 1, copies + 1), 1u);
    }
}

TEST(DistinctPictures, CodingNoiseIsNoNewPictureAMovedBoxIs) {
    const std::size_t size = std::size_t{bench::kCompareWidth} * bench::kCompareHeight;
    const std::vector<std::uint8_t> grey(size, 128);
    std::vector<std::uint8_t> noisy = grey;
    for (std::size_t i = 0; i < size; ++i) noisy[i] = static_cast<std::uint8_t>(128 + static_cast<int>(i % 7) - 3);
    std::vector<std::uint8_t> box = grey;
    for (std::size_t i = 0; i < 4 * bench::kCompareWidth; i += bench::kCompareWidth / 4) box[i] = 20;
    std::vector<std::uint8_t> speck = grey;
    speck[size / 2] = 255;
    EXPECT_FALSE(bench::pictures_differ(grey, grey));
    EXPECT_FALSE(bench::pictures_differ(grey, noisy));
    EXPECT_FALSE(bench::pictures_differ(grey, speck));
    EXPECT_TRUE(bench::pictures_differ(grey, box));
}

TEST(CpuLists, ReadAndWrittenAsTasksetDoes) {
    struct Case {
        const char* text;
        bench::Cpus cpus;
        const char* written;
    };
    for (const Case& c : std::vector<Case>{{"4", {4}, "4"},
                                           {"0-3", {0, 1, 2, 3}, "0-3"},
                                           {"6,0-2,1", {0, 1, 2, 6}, "0-2,6"},
                                           {"1,3,5", {1, 3, 5}, "1,3,5"}}) {
        auto cpus = bench::parse_cpu_list(c.text);
        ASSERT_TRUE(cpus) << c.text;
        EXPECT_EQ(*cpus, c.cpus) << c.text;
        EXPECT_EQ(bench::cpu_list_text(*cpus), c.written);
    }
    for (const char* bad : {"", "3-1", "a", "-2", "1-2-3"}) EXPECT_FALSE(bench::parse_cpu_list(bad)) << bad;
    EXPECT_EQ(bench::without({0, 1, 2, 3, 4}, {1, 4}), (bench::Cpus{0, 2, 3}));
}

}  // namespace
}  // namespace brivet
