/*
 * Tests the pure planning half of an export, with no ffmpeg run. stream_copy_possible decides
 * between copying and re-encoding from the segments and a keyframe list. export_filter_graph and
 * export_arguments build the exact ffmpeg filter graph and argument list, and target_video_kbps
 * derives the video rate from a size target. The expected strings pin every label, number format
 * and argument order, so a change to any builder shows up here as a text diff. Number formatting,
 * lossy UTF-8 decoding and keyframe parsing are checked as well.
 */
#include "edit/export_plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "edit/keyframes.hpp"
#include "edit/tool_text.hpp"

namespace brivet::edit {
namespace {

// Fixed source "/clips/a.mp4", output "out.mp4" and no replace; only segments, tracks, mix-down
// and the size target vary between tests.
ExportRequest request(std::vector<Segment> segs, std::vector<EditTrack> tracks, bool mix = false,
                      std::optional<double> target = std::nullopt) {
    return ExportRequest{"/clips/a.mp4", std::move(segs), std::move(tracks), mix, target, "out.mp4", false};
}

// Joins with single spaces; the separator is added only once s is non-empty, so there is no
// leading space.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (auto& a : v) s += (s.empty() ? "" : " ") + a;
    return s;
}

TEST(ExportPlan, CopyDecision) {
    EXPECT_TRUE(stream_copy_possible(request({{0, 12.5}}, {}), {}));
    EXPECT_TRUE(stream_copy_possible(request({{0.049, 12.5}}, {}), {}));
    EXPECT_TRUE(stream_copy_possible(request({{3.0, 5}}, {}), {0, 2.98}));
    EXPECT_FALSE(stream_copy_possible(request({{3.0, 5}}, {}), {0, 2.9}));
    EXPECT_FALSE(stream_copy_possible(request({{0, 1}, {2, 3}}, {}), {0, 2}));
    EXPECT_FALSE(stream_copy_possible(request({}, {}), {0}));
}

// In copy mode -ss and -to come before -i, only the first video stream is mapped and copied, and
// the 10 MB target adds no rate flags.
TEST(ExportPlan, CopyModeArguments) {
    auto req = request({{0, 12.5}}, {}, false, 10.0);
    auto args = export_arguments(req, true, ExportVideoEncoder::nvenc, "/clips/a.mp4", "/clips/.w.mp4");
    EXPECT_EQ(joined(args),
              "-y -loglevel error -ss 0.000000 -to 12.500000 -i /clips/a.mp4 -map 0:v:0 -c:v copy "
              "-movflags +faststart -f mp4 /clips/.w.mp4");
}

// Copy mode seeks the input to the segment start, so audio is trimmed from 0 for the segment's
// length (8 - 4 = 4), and the mute window 5–6 shifts by 4 to 1–2.
TEST(ExportPlan, CopyModeAudioTrimsFromZeroAndKeepsMuteWindows) {
    auto req = request({{4, 8}}, {{1, "Mic", 1.0f, false, {{5, 6}}}});
    EXPECT_EQ(export_filter_graph(req, true),
              "[0:a:1]atrim=start=0.000000:end=4.000000,asetpts=PTS-STARTPTS[a1s0];"
              "[a1s0]volume=enable='between(t,1.000000,2.000000)':volume=0[a1s0m0];[a1s0m0]anull[a1s0];"
              "[a1s0]anull[at1];[at1]volume=1.0000[g1]");
}

// Each mute is clipped to each segment and made relative to it. 1–4 against 2–10 gives 0–2, and
// 13–20 against 12–14 gives 1–2. 11–12 only touches the edges and is dropped. The m0/m2 labels
// keep the mute's position in the track's list, and the 0.5 gain is applied once, after the
// concat.
TEST(ExportPlan, TwoSegmentsReencodeWithMutesAndGain) {
    auto req = request({{2, 10}, {12, 14}}, {{0, "Desktop", 0.5f, false, {{1, 4}, {11, 12}, {13, 20}}}});
    EXPECT_EQ(export_filter_graph(req, false),
              "[0:v]trim=start=2.000000:end=10.000000,setpts=PTS-STARTPTS[v0];"
              "[0:v]trim=start=12.000000:end=14.000000,setpts=PTS-STARTPTS[v1];"
              "[v0][v1]concat=n=2:v=1:a=0[vout];"
              "[0:a:0]atrim=start=2.000000:end=10.000000,asetpts=PTS-STARTPTS[a0s0];"
              "[a0s0]volume=enable='between(t,0.000000,2.000000)':volume=0[a0s0m0];[a0s0m0]anull[a0s0];"
              "[0:a:0]atrim=start=12.000000:end=14.000000,asetpts=PTS-STARTPTS[a0s1];"
              "[a0s1]volume=enable='between(t,1.000000,2.000000)':volume=0[a0s1m2];[a0s1m2]anull[a0s1];"
              "[a0s0][a0s1]concat=n=2:v=0:a=1[at0];[at0]volume=0.5000[g0]");
    // Re-encoding with nvenc uses constant QP, and each audio stream gets the track name as both
    // title and handler_name.
    auto args = export_arguments(req, false, ExportVideoEncoder::nvenc, "/a.mp4", "/w.mp4");
    auto s = joined(args);
    EXPECT_NE(s.find("-map [vout] -map [g0] -c:v h264_nvenc -preset p5 -profile:v high -rc constqp -qp 20 "
                     "-c:a aac -b:a 192k -metadata:s:a:0 title=Desktop -metadata:s:a:0 handler_name=Desktop "
                     "-movflags +faststart -f mp4 /w.mp4"),
              std::string::npos)
        << s;
}

// The muted track never reaches the graph. The three gain outputs are mixed with normalize=0, and
// the duration is 20 + 5 = 25 s. maxrate is 1.5 × 2636.8 = 3955.2 and bufsize is 2 × 2636.8 =
// 5273.6, both rounded by kbps.
TEST(ExportPlan, MixDownOfThreeTracks) {
    std::vector<EditTrack> t = {
        {0, "A", 1, false, {}}, {1, "B", 1, false, {}}, {2, "C", 1, false, {}}, {3, "Off", 1, true, {}}};
    auto req = request({{0, 20}, {25, 30}}, t, true, 10.0);
    auto graph = export_filter_graph(req, false);
    EXPECT_NE(graph.find(";[g0][g1][g2]amix=inputs=3:normalize=0[aout]"), std::string::npos);
    EXPECT_EQ(graph.find("0:a:3"), std::string::npos);
    auto s = joined(export_arguments(req, false, ExportVideoEncoder::x264, "/a.mp4", "/w.mp4"));
    // 10 MB over 25 s less three tracks' reserve: 10*8192/25 - 576 - 64 = 2636.8
    EXPECT_NE(s.find("-map [vout] -map [aout] -c:v libx264 -preset medium -profile:v high -pix_fmt yuv420p "
                     "-b:v 2637k -maxrate 3955k -bufsize 5274k -c:a aac -b:a 192k -metadata:s:a:0 title=Mix "
                     "-movflags"),
              std::string::npos)
        << s;
}

// One active track skips amix and maps its gain label directly, keeping its own name. 10 × 8192 /
// 20 = 4096, less one track's 256 = 3840, giving maxrate 5760 and bufsize 7680.
TEST(ExportPlan, SingleTrackMixDownKeepsItsName) {
    auto req = request({{0, 20}}, {{2, "Mic", 1, false, {}}}, true, 10.0);
    auto s = joined(export_arguments(req, false, ExportVideoEncoder::nvenc, "/a.mp4", "/w.mp4"));
    EXPECT_NE(s.find("-b:v 3840k -maxrate 5760k -bufsize 7680k"), std::string::npos) << s;
    EXPECT_NE(s.find("-map [g2]"), std::string::npos);
    EXPECT_NE(s.find("title=Mic -metadata:s:a:0 handler_name=Mic"), std::string::npos);
    EXPECT_EQ(s.find("amix"), std::string::npos);
}

// A gain of 0 makes the only track inactive, so there is no filter graph, no -filter_complex and
// no audio codec at all.
TEST(ExportPlan, NoActiveTrackNoAudio) {
    auto req = request({{0, 5}}, {{0, "A", 0, false, {}}});
    EXPECT_EQ(export_filter_graph(req, true), "");
    auto s = joined(export_arguments(req, true, ExportVideoEncoder::nvenc, "/a.mp4", "/w.mp4"));
    EXPECT_EQ(s.find("-filter_complex"), std::string::npos);
    EXPECT_EQ(s.find("-c:a"), std::string::npos);
}

// Zero and negative targets both fall to the 300 kbps floor, whatever the second argument.
TEST(ExportPlan, TargetBitrateFloor) {
    EXPECT_DOUBLE_EQ(target_video_kbps(request({{0, 20}}, {}, false, 0.0), 0), 300);
    EXPECT_DOUBLE_EQ(target_video_kbps(request({{0, 20}}, {}, false, -4.0), 1), 300);
    // No audio still reserves one track; a tiny duration counts as 0.1 s.
    EXPECT_DOUBLE_EQ(target_video_kbps(request({{0, 20}}, {}, false, 10.0), 0), 3840);
    EXPECT_DOUBLE_EQ(target_video_kbps(request({{5, 5}}, {}, false, 1.0), 0), 1024 * 8 / 0.1 - 256);
}

// secs6 always prints six fixed decimals, with no exponent for tiny or huge values. kbps rounds to
// the nearest whole number and appends "k".
TEST(ToolText, NumbersOnCommandLines) {
    EXPECT_EQ(secs6(12.5), "12.500000");
    EXPECT_EQ(secs6(1e-7), "0.000000");
    EXPECT_EQ(secs6(123456789.0), "123456789.000000");
    EXPECT_EQ(secs6(-2), "-2.000000");
    EXPECT_EQ(kbps(874.67), "875k");
    EXPECT_EQ(kbps(1749.33), "1749k");
    EXPECT_EQ(fmt::format("{:.4f}", 1.0f), "1.0000");
}

// A valid multibyte sequence passes through unchanged. A stray byte becomes one replacement
// character, and so does a truncated sequence, not one per byte. tool_message strips surrounding
// spaces, CR and LF.
TEST(ToolText, LossyDecodeAndTrim) {
    EXPECT_EQ(utf8_lossy_by_sequence("ok \xC3\xA9"), "ok \xC3\xA9");
    EXPECT_EQ(utf8_lossy_by_sequence("a\xFF"
                                     "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf8_lossy_by_sequence("\xE2\x82"), "\xEF\xBF\xBD");
    EXPECT_EQ(tool_message("  \n boom \r\n"), "boom");
}

// Only the first comma-separated field of each line is read, with spaces trimmed. Blank and
// non-numeric lines are skipped, and values keep file order unsorted, so 4.5 follows 12.345.
TEST(Keyframes, ParsesFfprobeLines) {
    auto v = parse_keyframe_lines("0.000000,\n\n2.000000\r\n12.345000,,\nword\n  4.5  \n");
    std::vector<double> expect = {0, 2, 12.345, 4.5};
    EXPECT_EQ(v, expect);
    EXPECT_TRUE(parse_keyframe_lines("").empty());
}

}  // namespace
}  // namespace brivet::edit
