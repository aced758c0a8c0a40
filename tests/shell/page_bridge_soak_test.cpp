// A page in the real WebKitGTK window calling through the program's bridge for
// a while: answers that come long after the call (WebKit drops the script
// context its messages arrive in after ten seconds without any and makes a
// new one), answers from other threads, many quick calls and rejections. The
// page reports what it got back through one last call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/json.hpp"
#include "platform/linux/desktop_shell_gtk.hpp"

namespace brivet {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPage =
    R"(<!doctype html><html><head><script src="soak.js"></script></head><body></body></html>)";

// Two rounds: a call answered long after it was made, then a burst of calls
// answered from other threads, a rejection and a call nobody knows.
constexpr const char* kScript = R"JS(
(async () => {
  const bridge = window.__BRIVET__;
  const report = { late: [], sum: 0, refused: [], unknown: "" };
  try {
    for (let round = 0; round < 2; round++) {
      report.late.push(await bridge.invoke("late", { round }));
      for (let i = 0; i < 100; i++) report.sum += (await bridge.invoke("echo", { n: i })).n;
      try { await bridge.invoke("fail", {}); } catch (e) { report.refused.push(String(e)); }
    }
    try { await bridge.invoke("no_such_command", {}); } catch (e) { report.unknown = String(e); }
  } catch (e) {
    report.error = String(e);
  }
  await bridge.invoke("done", report);
})();
)JS";

// Longer than WebKit keeps an idle script context, with room for its timer.
constexpr auto kLateAnswer = 15s;

[[noreturn]] void finish(bool passed, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", passed ? "bridge soak passed" : "bridge soak failed", what.c_str());
    std::fflush(stderr);
    std::_Exit(passed ? 0 : 1);
}

void check_report(const std::string& args_json) {
    auto report = parse_json_strict(args_json);
    if (!report) finish(false, "unreadable report " + args_json);
    const Json expected = Json::parse(R"({
        "late": [{"round": 0, "text": "ünïcode ✓ \"quoted\""}, {"round": 1, "text": "ünïcode ✓ \"quoted\""}],
        "sum": 9900,
        "refused": ["not today: \"no\"", "not today: \"no\""],
        "unknown": "Command no_such_command not found"})");
    finish(*report == expected, args_json);
}

[[noreturn]] void run_the_soak() {
    platform::PageSource pages;
    pages.read_page = [](std::string_view key) -> std::optional<std::string> {
        if (key == "/index.html") return std::string(kPage);
        if (key == "/soak.js") return std::string(kScript);
        return std::nullopt;
    };
    pages.page_media_type = [](std::string_view key) {
        return std::string(key.ends_with(".js") ? "text/javascript" : "text/html");
    };
    auto shell = make_gtk_desktop_shell(GtkShellOptions{"", pages, nullptr});
    if (!shell) finish(false, "no shell: " + shell.error().chained());
    // A page that never reports fails the test instead of hanging it.
    std::thread([] {
        std::this_thread::sleep_for(150s);
        finish(false, "the page never reported");
    }).detach();

    platform::ShellHooks hooks;
    hooks.on_call = [](const platform::PageCall& call, platform::PageReply reply) {
        if (call.command == "late") {
            std::thread([reply = std::move(reply), args = call.args_json] {
                std::this_thread::sleep_for(kLateAnswer);
                auto round = parse_json_strict(args);
                const int n = round ? round->value("round", -1) : -1;
                reply(true, fmt::format(R"({{"round":{},"text":"ünïcode ✓ \"quoted\""}})", n));
            }).detach();
            return true;
        }
        if (call.command == "echo") {
            std::thread([reply = std::move(reply), args = call.args_json] { reply(true, args); }).detach();
            return true;
        }
        if (call.command == "fail") {
            reply(false, "not today: \"no\"");
            return true;
        }
        if (call.command == "done") check_report(call.args_json);
        return false;
    };
    platform::WindowSpec main;
    main.label = "main";
    main.page = "index.html";
    main.title = "Brivet bridge soak";
    main.width = 320;
    main.height = 200;
    (void)(*shell)->run(std::move(hooks), {main});
    finish(false, "the loop ended");
}

TEST(PageBridge, AnswersArriveWhateverTheirDelayAndThread) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under scripts/with-desktop";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The shell's loop never returns, so it runs in a child process.
    EXPECT_EXIT(run_the_soak(), ::testing::ExitedWithCode(0), "bridge soak passed");
}

}  // namespace
}  // namespace brivet
