// The clip-processing commands through the built brivet-invoke tool, with a
// scratch data folder, clip folder and private temporary folder.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "base/process.hpp"
#include "edit/clip_fixture.hpp"
#include "edit/media_probe.hpp"
#include "edit/whisper_model.hpp"
#include "support/test_env.hpp"
#include "support/tls_peer.hpp"

namespace brivet {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

// Runs brivet-invoke as a separate process with HOME, the XDG folders, LOCALAPPDATA and PATH all
// inside a scratch folder, so clips, app data and runtime files land in known places under dir.
class EditThroughInvoke : public ::testing::Test {
protected:
    ScratchDir dir;
    fs::path clips = dir / "home/Videos/Brivet";
    // This is the app data folder under dir/local, which LOCALAPPDATA points at; share outputs and
    // the whisper model are expected under it.
    fs::path data = dir / "local/com.tamso.brivet";
    fs::path bin = dir / "bin";
    // These variables are appended after the fixed ones on every invoke; a test sets them before
    // the calls that need them.
    std::vector<std::pair<std::string, std::string>> extra_env;

    void SetUp() override {
        fs::create_directories(clips);
        fs::create_directories(dir / "run");
        fs::create_directories(bin);
        // whisper-cli in bin is the fake, and bin comes first in PATH, so a lookup of whisper-cli
        // by name finds it.
        fs::create_symlink(FAKE_WHISPER_PATH, bin / "whisper-cli");
    }

    // Returns the process output whatever the exit code. If the process could not be run at all,
    // it records a failure and returns an empty output.
    ProcessOutput invoke(const std::string& name, const std::string& args = "{}", const fs::path& events = {}) {
        Command cmd{std::string(BRIVET_BINARY_DIR) + "/brivet-invoke", {name, args}, {}, {}};
        // When an events path is given, brivet-invoke gets --events with that file, which the
        // share test reads back as one JSON event per line.
        if (!events.empty()) cmd.args.insert(cmd.args.end(), {"--events", events.string()});
        cmd.env_set = {{"LOCALAPPDATA", (dir / "local").string()}, {"XDG_CONFIG_HOME", (dir / "config").string()},
                       {"XDG_DATA_HOME", (dir / "data").string()}, {"XDG_RUNTIME_DIR", (dir / "run").string()},
                       {"HOME", (dir / "home").string()},          {"PATH", bin.string() + ":/usr/bin:/bin"}};
        cmd.env_set.insert(cmd.env_set.end(), extra_env.begin(), extra_env.end());
        auto out = run_process(cmd);
        EXPECT_TRUE(out) << out.error().chained();
        return out ? *out : ProcessOutput{};
    }

    // Expects exit code 0 and parses stdout as JSON. On any other code it returns a null Json, so
    // later checks fail instead of a parse throwing.
    Json answer(const std::string& name, const OrderedJson& args, const fs::path& events = {}) {
        auto out = invoke(name, to_json_text(args), events);
        EXPECT_EQ(out.status.code, 0) << name << ": " << out.err;
        if (out.status.code != 0) return Json();
        return Json::parse(out.out);
    }

    // Builds the {"request": {...}} argument of would_stream_copy and export_clip. The keys are
    // camelCase, and mixDown is required, as the last check of the first test shows.
    static OrderedJson request(const fs::path& source, OrderedJson segments, OrderedJson tracks, bool mix,
                               const std::string& output) {
        return OrderedJson{{"request",
                            {{"source", source.string()},
                             {"segments", std::move(segments)},
                             {"tracks", std::move(tracks)},
                             {"mixDown", mix},
                             {"output", output}}}};
    }
};

TEST_F(EditThroughInvoke, PrepareKeyframesCopyDecisionAndExport) {
    const fs::path clip = clips / "game.mp4";
    // A 60-frame GOP at 30 fps puts a key frame every 2 seconds, so the 4-second clip has key
    // frames at 0.0 and 2.0, as the keyframes check expects.
    testing::make_named_clip(clip, {.seconds = 4, .gop = 60, .tracks = {"Mix", "Desktop", "Mic"}});

    auto tracks = answer("prepare_edit", {{"path", clip.string()}});
    // The three-track clip yields two tracks: the first, Mix, is left out, and Desktop and Mic
    // keep their stream indexes 1 and 2, each extracted to a WAV file under the runtime folder.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]["index"], 1);
    EXPECT_EQ(tracks[0]["name"], "Desktop");
    EXPECT_EQ(tracks[1]["path"], (dir / "run/brivet/dulo-edit/game/track2.wav").string());
    EXPECT_TRUE(fs::exists(tracks[1]["path"].get<std::string>()));

    EXPECT_EQ(answer("keyframes", {{"path", clip.string()}}), Json::parse("[0.0,2.0]"));

    OrderedJson desktop = {{"index", 1}, {"name", "Desktop"}, {"gain", 1}, {"muted", false}};
    OrderedJson mic = {{"index", 2}, {"name", "Mic"}, {"gain", 0.5}, {"muted", true}};
    // A single segment from 2 to 4 starts on the key frame at 2.0 and is expected to be
    // stream-copied. The two segments 0 to 1 and 2 to 3.5 are expected not to be.
    auto one = request(clip, {{{"start", 2}, {"end", 4}}}, {desktop, mic}, true, "copy.mp4");
    EXPECT_EQ(answer("would_stream_copy", one), Json(true));
    auto two =
        request(clip, {{{"start", 0}, {"end", 1}}, {{"start", 2}, {"end", 3.5}}}, {desktop, mic}, true, "cut.mp4");
    EXPECT_EQ(answer("would_stream_copy", two), Json(false));

    auto written = answer("export_clip", two);
    EXPECT_EQ(written, Json((clips / "cut.mp4").string()));
    auto m = testing::probe_media(clips / "cut.mp4");
    // The two segments last 1 + 1.5 = 2.5 seconds, and with mixDown set the kept tracks become one
    // audio stream.
    EXPECT_NEAR(m.duration, 2.5, 0.1);
    EXPECT_EQ(m.of_type("audio").size(), 1u);
    EXPECT_TRUE(fs::exists(clips / ".dulo/cut.json"));  // fresh clip metadata and thumbnail

    auto copied = answer("export_clip", one);
    EXPECT_EQ(copied, Json((clips / "copy.mp4").string()));
    EXPECT_EQ(testing::probe_media(clips / "copy.mp4").of_type("audio").size(), 1u);

    // Replacing: the source goes to the trash, the result takes its name.
    auto replace = two;
    replace["request"]["output"] = "game.mp4";
    replace["request"]["replaceOriginal"] = true;
    EXPECT_EQ(answer("export_clip", replace), Json(clip.string()));
    EXPECT_NEAR(testing::probe_media(clip).duration, 2.5, 0.1);
    EXPECT_TRUE(fs::exists(clips / ".dulo/trash/game.mp4"));

    // With mixDown removed the request no longer parses, giving exit code 1 and an error that
    // names the field and the command.
    auto bad = request(clip, OrderedJson::array(), OrderedJson::array(), false, "x.mp4");
    bad["request"].erase("mixDown");
    auto refused = invoke("export_clip", to_json_text(bad));
    EXPECT_EQ(refused.status.code, 1);
    EXPECT_EQ(refused.err, "invalid args `request` for command `export_clip`: missing field `mixDown`\n");
}

TEST_F(EditThroughInvoke, ExportNameWithAFolderPartIsRefused) {
    const fs::path clip = clips / "game.mp4";
    testing::make_named_clip(clip, {.seconds = 2, .tracks = {"Desktop"}});
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    const OrderedJson desktop = {{"index", 0}, {"name", "Desktop"}, {"gain", 1}, {"muted", false}};
    // Tries every name that has a folder part, climbs with "..", is absolute or is empty, each
    // both with and without replaceOriginal; all must be refused with the same message.
    for (const std::string& output : {std::string("../../../outside/escape.mp4"), (outside / "escape.mp4").string(),
                                      std::string("sub/escape.mp4"), std::string(".."), std::string("")}) {
        for (bool replace : {false, true}) {
            auto req = request(clip, {{{"start", 0}, {"end", 1}}}, {desktop}, true, output);
            req["request"]["replaceOriginal"] = replace;
            auto refused = invoke("export_clip", to_json_text(req));
            EXPECT_EQ(refused.status.code, 1) << output;
            EXPECT_EQ(refused.err, "the export name must be a file name without a folder: " + output + "\n");
        }
    }
    // Nothing was written anywhere, and the source stayed where it was.
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::exists(clip));
    EXPECT_FALSE(fs::exists(clips / ".dulo/trash"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(clips)) left.push_back(e.path().filename().string());
    // .dulo is taken out of the list, leaving only clip files; the source must be the only one.
    std::erase(left, ".dulo");
    EXPECT_EQ(left, std::vector<std::string>{"game.mp4"});
}

TEST_F(EditThroughInvoke, PrepareShareEmitsProgressAndReuses) {
    const fs::path clip = clips / "share me.mp4";
    // Noise makes the 6-second clip hard to compress, so the 1 MB target has to be actually
    // enforced.
    testing::make_named_clip(clip, {.seconds = 6, .tracks = {"Desktop"}, .noise = 10});
    const fs::path events = dir / "events.jsonl";
    auto path = answer("prepare_share", {{"path", clip.string()}, {"targetMb", 1.0}}, events);
    // The result is written to the data folder's share directory, named after the clip with the
    // target in brackets, and must be at most 1,000,000 bytes.
    EXPECT_EQ(path, Json((data / "share/share me [1MB].mp4").string()));
    EXPECT_LE(fs::file_size(path.get<std::string>()), 1'000'000u);
    std::vector<double> progress;
    std::string lines = slurp(events);
    // Splits the events file on newlines, parsing each complete line as one JSON event.
    for (size_t at = 0, nl; (nl = lines.find('\n', at)) != std::string::npos; at = nl + 1) {
        auto e = Json::parse(lines.substr(at, nl - at));
        EXPECT_EQ(e["event"], "share-progress");
        progress.push_back(e["payload"].get<double>());
    }
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), 100.0);
    // Progress values must never go down and must end at exactly 100.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // The same clip and target return the same path, and the events file then holds one event at
    // 100 only, so the earlier result is reused rather than encoded again.
    auto again = answer("prepare_share", {{"path", clip.string()}, {"targetMb", 1.0}}, events);
    EXPECT_EQ(again, path);
    EXPECT_EQ(slurp(events), "{\"window\":\"\",\"event\":\"share-progress\",\"payload\":100.0}\n");

    // A null targetMb is expected to give back the source clip's own path, while a string target
    // is a type error with exit code 1.
    EXPECT_EQ(answer("prepare_share", {{"path", clip.string()}, {"targetMb", nullptr}}), Json(clip.string()));
    auto wrong = invoke("prepare_share", to_json_text(OrderedJson{{"path", clip.string()}, {"targetMb", "5"}}));
    EXPECT_EQ(wrong.status.code, 1);
    EXPECT_TRUE(wrong.err.starts_with("invalid args `targetMb` for command `prepare_share`: invalid type: string"))
        << wrong.err;
}

TEST_F(EditThroughInvoke, InstallWhisperThenTranscribe) {
    // The model host stand-in, reached at the pinned address over verified TLS.
    std::string model(200000, 'm');
    spit(dir / "model.bin", model);
    auto pki = testing::make_test_pki(dir.path(), {"huggingface.co"});
    ASSERT_TRUE(pki);
    auto host =
        testing::NodePeer::start(fs::path(BRIVET_SOURCE_DIR) / "tests/edit/peers/model_host.js",
                                 {pki->server_cert.string(), pki->server_key.string(), (dir / "model.bin").string()});
    ASSERT_TRUE(host);
    // The CA bundle lets the test certificate verify, and the connect-to entry sends
    // huggingface.co:443 to the local host's port. The expected SHA-1 is taken from the same model
    // file the host serves.
    extra_env = {{"BRIVET_CA_BUNDLE", pki->ca_cert.string()},
                 {"BRIVET_CONNECT_TO", fmt::format("huggingface.co:443:127.0.0.1:{}", host->port())},
                 {"BRIVET_WHISPER_MODEL_SHA1", *edit::sha1_of_file(dir / "model.bin")}};

    auto status = answer("install_whisper", OrderedJson::object());
    // The installer reports the fake whisper-cli found through PATH, places the model under the
    // data folder, and turns transcription on in the config.
    EXPECT_EQ(status["whisper_bin"], (bin / "whisper-cli").string());
    EXPECT_EQ(status["model_path"], (data / "whisper/models/ggml-base.en.bin").string());
    EXPECT_EQ(status["message"], "Whisper is installed and enabled.");
    auto config = answer("get_config", OrderedJson::object());
    EXPECT_EQ(config["transcription"]["enabled"], true);
    EXPECT_EQ(config["transcription"]["whisper_bin"], status["whisper_bin"]);

    const fs::path clip = clips / "talk.mp4";
    testing::make_named_clip(clip, {.seconds = 1, .tracks = {"Mic"}});
    // The fake's text holds a newline and runs of spaces, yet the transcript comes back as "gg
    // well played" with whitespace runs collapsed and the ends trimmed. That transcript is also
    // stored in the clip's .user.json file.
    extra_env.emplace_back("FAKE_WHISPER_TEXT", "gg\n  well   played\n");
    auto text = answer("transcribe_clip", {{"path", clip.string()}});
    EXPECT_EQ(text, Json("gg well played"));
    auto user = Json::parse(slurp(clips / ".dulo/talk.user.json"));
    EXPECT_EQ(user["transcript"], "gg well played");
}

}  // namespace
}  // namespace brivet
