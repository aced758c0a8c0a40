// Choosing the encoder through trial encodes, against a fake ffmpeg whose
// candidates pass, fail at once, hang or are slow as each case says.
#include "encode/fallback/encoder_trials.hpp"

#include <gtest/gtest.h>

#include <map>

#include "encode/fallback/ffmpeg_encoder.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::ScratchDir;

// A fake ffmpeg that lists the four candidates. A trial of encoder NAME does
// what the file trial-NAME beside it says (pass when there is none): "pass"
// reads the frames, "fail" exits 1 at once, "hang" never reads, "slow" reads
// after four seconds (past both limits), "lag" after half a second, "await-OTHER" passes only once OTHER's trial has
// started too. Every start leaves started-NAME; the real encode reads its input.
class FakeFfmpeg {
public:
    explicit FakeFfmpeg(const std::map<std::string, std::string>& trials) {
        // Shell built-ins only, bar the final exec: the fake must answer
        // quickly on a busy machine too.
        testing::spit(dir_ / "ffmpeg",
                      "#!/bin/sh\n"
                      "dir=${0%/*}\n"
                      "enc=''; prev=''\n"
                      "for a in \"$@\"; do [ \"$prev\" = -c:v ] && enc=$a; prev=$a; done\n"
                      "case \"$*\" in *-encoders*)\n"
                      "  for e in h264_amf h264_qsv h264_nvenc libx264; do echo \" V..... $e  $e\"; done; exit 0 ;;\n"
                      "esac\n"
                      "mode=encode\n"
                      "case \"$*\" in *' null '*) mode=pass; [ -e \"$dir/trial-$enc\" ] && read -r mode < "
                      "\"$dir/trial-$enc\" ;; esac\n"
                      ": > \"$dir/started-$enc\"\n"
                      "case \"$mode\" in\n"
                      "  fail) echo \"Cannot load $enc\" >&2; exit 1 ;;\n"
                      "  hang) exec sleep 60 ;;\n"
                      "  slow) sleep 8; exec cat >/dev/null ;;\n"
                      "  lag) sleep 0.5; exec cat >/dev/null ;;\n"
                      "  await-*) other=${mode#await-}; i=0\n"
                      "    while [ ! -e \"$dir/started-$other\" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done\n"
                      "    [ -e \"$dir/started-$other\" ] || { echo \"$other did not run beside\" >&2; exit 1; }\n"
                      "    exec cat >/dev/null ;;\n"
                      "  *) exec cat >/dev/null ;;\n"
                      "esac\n");
        std::filesystem::permissions(dir_ / "ffmpeg", std::filesystem::perms::owner_all);
        for (const auto& [name, mode] : trials) testing::spit(dir_ / ("trial-" + name), mode + "\n");
    }
    bool started(const std::string& name) const { return std::filesystem::exists(dir_ / ("started-" + name)); }

private:
    ScratchDir dir_;
    ScopedEnv path_{"PATH", dir_.path().string() + ":/usr/bin:/bin"};
};

// Limits that the hanging and slow fakes outlast, and a fake that passes or
// fails does not, even on a busy machine.
constexpr TrialLimits kLimits{3s, 5s};

// What a candidate's answer says, in a word, with the reason of a failure.
std::string outcome(const std::optional<Result<void>>& r) {
    if (!r) return "undecided";
    if (*r) return "usable";
    return "failed: " + r->error().chained();
}

TEST(EncoderTrials, EachCandidateIsJudgedByItsOwnTrial) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> trials;
        std::vector<std::string> expected;  // amf, qsv, nvenc, x264; "*" for any
        TrialLimits limits;
    };
    const std::string no_time = "failed: trial encode did not finish in time";
    const Case cases[] = {
        {"hardware that fails at once is skipped",
         {{"h264_amf", "fail"}, {"h264_qsv", "fail"}, {"h264_nvenc", "fail"}},
         {"failed: trial encode failed (exit status: 1): Cannot load h264_amf",
          "failed: trial encode failed (exit status: 1): Cannot load h264_qsv",
          "failed: trial encode failed (exit status: 1): Cannot load h264_nvenc", "usable"},
         kLimits},
        {"hanging or slow hardware fails when its time is up",
         {{"h264_amf", "hang"}, {"h264_qsv", "slow"}, {"h264_nvenc", "fail"}},
         {no_time, no_time, "failed: trial encode failed (exit status: 1): Cannot load h264_nvenc", "usable"},
         kLimits},
        {"a software encoder that is slow has not failed",
         {{"h264_amf", "fail"}, {"h264_qsv", "fail"}, {"h264_nvenc", "fail"}, {"libx264", "hang"}},
         {"failed: trial encode failed (exit status: 1): Cannot load h264_amf",
          "failed: trial encode failed (exit status: 1): Cannot load h264_qsv",
          "failed: trial encode failed (exit status: 1): Cannot load h264_nvenc", "usable"},
         kLimits},
        {"a software encoder that fails is rejected",
         {{"h264_amf", "fail"}, {"h264_qsv", "fail"}, {"h264_nvenc", "fail"}, {"libx264", "fail"}},
         {"failed: trial encode failed (exit status: 1): Cannot load h264_amf",
          "failed: trial encode failed (exit status: 1): Cannot load h264_qsv",
          "failed: trial encode failed (exit status: 1): Cannot load h264_nvenc",
          "failed: trial encode failed (exit status: 1): Cannot load libx264"},
         kLimits},
        {"the first usable one in order settles it",
         {{"h264_amf", "fail"}, {"h264_qsv", "pass"}, {"h264_nvenc", "hang"}, {"libx264", "hang"}},
         {"failed: trial encode failed (exit status: 1): Cannot load h264_amf", "usable", "undecided", "undecided"},
         kLimits},
        {"an earlier candidate is waited for, within the hardware time",
         {{"h264_amf", "lag"}, {"h264_qsv", "pass"}, {"h264_nvenc", "pass"}, {"libx264", "pass"}},
         {"usable", "*", "*", "*"},
         TrialLimits{8s, 12s}},
        {"trials run side by side",
         {{"h264_amf", "await-libx264"}, {"h264_qsv", "fail"}, {"h264_nvenc", "fail"}},
         {"usable", "failed: trial encode failed (exit status: 1): Cannot load h264_qsv",
          "failed: trial encode failed (exit status: 1): Cannot load h264_nvenc", "*"},
         TrialLimits{8s, 12s}},
    };
    uint32_t width = 40;  // answers are kept per size: a size per case
    for (const auto& c : cases) {
        FakeFfmpeg fake(c.trials);
        const EncoderSettings s{width += 2, 32, 30, 23, 2};
        const auto results = trial_encodes(encoder_candidates(), s, c.limits);
        ASSERT_EQ(results.size(), 4u);
        std::vector<std::string> got;
        for (size_t i = 0; i < 4; ++i) got.push_back(c.expected[i] == "*" ? "*" : outcome(results[i]));
        EXPECT_EQ(got, c.expected) << c.name;
        // Decided answers are kept; an undecided one is tried again.
        for (size_t i = 0; i < 4; ++i) {
            if (!results[i]) continue;
            auto again = trial_encode(encoder_candidates()[i], s, c.limits);
            EXPECT_EQ(outcome(again), outcome(results[i])) << c.name << " again";
        }
    }
}

TEST(EncoderTrials, TheChoiceKeepsTheOrderAndTheLastAttemptsReason) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> trials;
        std::string label;  // of the encoder opened, or the error
    };
    const Case cases[] = {
        {"hanging hardware before a usable one", {{"h264_amf", "hang"}, {"h264_qsv", "fail"}}, "ffmpeg (NVIDIA)"},
        {"software alone on a slow machine",
         {{"h264_amf", "hang"}, {"h264_qsv", "fail"}, {"h264_nvenc", "slow"}, {"libx264", "slow"}},
         "ffmpeg (CPU)"},
        {"nothing usable",
         {{"h264_amf", "fail"}, {"h264_qsv", "fail"}, {"h264_nvenc", "fail"}, {"libx264", "fail"}},
         "no usable H.264 encoder. Last attempt — libx264: trial encode failed (exit status: 1): Cannot load libx264"},
    };
    uint32_t width = 80;
    for (const auto& c : cases) {
        FakeFfmpeg fake(c.trials);
        auto enc = open_ffmpeg_encoder(EncoderSettings{width += 2, 32, 30, 23, 2}, kLimits);
        EXPECT_EQ(enc ? (*enc)->label() : enc.error().chained(), c.label) << c.name;
    }
}

TEST(EncoderTrials, ACandidateAfterOneThatIsUsableIsNotStarted) {
    FakeFfmpeg fake(std::map<std::string, std::string>{{"h264_amf", "pass"}});
    const EncoderSettings s{120, 32, 30, 23, 2};
    // A usable answer kept from before settles the choice at once.
    ASSERT_TRUE(trial_encode(encoder_candidates()[0], s, kLimits));
    const auto results = trial_encodes(encoder_candidates(), s, kLimits);
    EXPECT_EQ(outcome(results[0]), "usable");
    EXPECT_FALSE(fake.started("libx264"));
}

}  // namespace
}  // namespace brivet
