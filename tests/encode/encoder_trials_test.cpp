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
// started too, "hang-once" and "fail-once" hang or fail in the first trial and pass in later ones. Every start
// leaves started-NAME, and every trial counts itself in tries-NAME; the real encode reads its input.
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
                      "\"$dir/trial-$enc\"\n"
                      "  n=0; [ -e \"$dir/tries-$enc\" ] && read -r n < \"$dir/tries-$enc\"; n=$((n+1))\n"
                      "  echo $n > \"$dir/tries-$enc\"\n"
                      "  case \"$mode\" in *-once) [ $n -gt 1 ] && mode=pass || mode=${mode%-once} ;; esac ;;\n"
                      "esac\n"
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
    int tries(const std::string& name) const {
        const auto path = dir_ / ("tries-" + name);
        return std::filesystem::exists(path) ? std::stoi(testing::slurp(path)) : 0;
    }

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
        // Decided answers are kept; an undecided one is tried again (one that
        // ran out of time too: TrialsThatRanOutOfTimeAreTriedAgainButFailuresAreKept).
        for (size_t i = 0; i < 4; ++i) {
            if (!results[i] || outcome(results[i]) == no_time) continue;
            auto again = trial_encode(encoder_candidates()[i], s, c.limits);
            EXPECT_EQ(outcome(again), outcome(results[i])) << c.name << " again";
        }
    }
}

TEST(EncoderTrials, TrialsThatRanOutOfTimeAreTriedAgainButFailuresAreKept) {
    struct Case {
        const char* mode;    // of h264_amf's trials
        std::string first;   // the first trial's answer
        std::string again;   // the answer asked for again
        int tries;           // trials run for the two answers
        std::string logged;  // what the log says of the first
    };
    const Case cases[] = {
        {"hang-once", "failed: trial encode did not finish in time", "usable", 2,
         "h264_amf timed out in its trial encode after 3000 ms"},
        {"fail-once", "failed: trial encode failed (exit status: 1): Cannot load h264_amf",
         "failed: trial encode failed (exit status: 1): Cannot load h264_amf", 1,
         "h264_amf failed its trial encode: trial encode failed (exit status: 1): Cannot load h264_amf"},
    };
    uint32_t width = 200;
    for (const auto& c : cases) {
        FakeFfmpeg fake(std::map<std::string, std::string>{{"h264_amf", c.mode}});
        const EncoderSettings s{width += 2, 32, 30, 23, 2};
        ::testing::internal::CaptureStdout();
        const auto first = trial_encodes(std::span(encoder_candidates()).first(1), s, kLimits);
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(outcome(first[0]), c.first) << c.mode;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.mode << ": " << log;
        EXPECT_EQ(outcome(trial_encode(encoder_candidates()[0], s, kLimits)), c.again) << c.mode;
        EXPECT_EQ(fake.tries("h264_amf"), c.tries) << c.mode;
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
