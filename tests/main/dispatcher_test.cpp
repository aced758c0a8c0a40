// The dispatcher's pools: commands the user waits on answer while every
// worker of a busy pool is held and more of its commands are queued.
#include "main/dispatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "main/app_state.hpp"
#include "main/commands/register.hpp"
#include "shell/recorded_app.hpp"

namespace brivet {
namespace {

using namespace std::chrono_literals;

struct BusyCase {
    const char* what;
    std::vector<const char*> held;       // commands that never answer until released
    int copies;                          // how many of each are started
    std::vector<const char*> waited_on;  // commands that must answer meanwhile
};

// The same names with the modes they really have: the held ones wait for the
// release, the waited-on ones answer at once.
void expect_answers_while_held(const BusyCase& c) {
    CommandTable real;
    register_all_commands(real);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    CommandTable table;
    for (const char* name : c.held) {
        const CommandSpec* spec = real.find(name);
        ASSERT_NE(spec, nullptr) << name;
        table.add({name, spec->mode, [released](CommandContext&, const ipc::Args&) -> ipc::Answer {
                       released.wait();
                       return "\"done\"";
                   }});
    }
    for (const char* name : c.waited_on) {
        const CommandSpec* spec = real.find(name);
        ASSERT_NE(spec, nullptr) << name;
        table.add({name, spec->mode, [](CommandContext&, const ipc::Args&) -> ipc::Answer { return "\"now\""; }});
    }

    AppState state;
    RecordedApp app;
    Dispatcher dispatcher(table, state, app);
    auto start = [&](const char* name) {
        auto answered = std::make_shared<std::promise<ipc::Answer>>();
        auto answer = answered->get_future();
        EXPECT_TRUE(dispatcher.invoke_handler({name, Json::object(), false, "main"},
                                              [answered](ipc::Answer a) { answered->set_value(std::move(a)); }));
        return answer;
    };

    std::vector<std::future<ipc::Answer>> held_answers;
    for (int round = 0; round < c.copies; ++round) {
        for (const char* name : c.held) held_answers.push_back(start(name));
    }
    for (const char* name : c.waited_on) {
        auto answer = start(name);
        // Generous: on a loaded machine a free worker still answers at once;
        // a queue behind the held commands never answers before the release.
        ASSERT_EQ(answer.wait_for(60s), std::future_status::ready) << name << " queued behind " << c.what;
        EXPECT_EQ(answer.get().value(), "\"now\"") << name;
    }
    for (auto& a : held_answers) EXPECT_NE(a.wait_for(0s), std::future_status::ready) << c.what << " ran unheld";

    release.set_value();
    for (auto& a : held_answers) {
        ASSERT_EQ(a.wait_for(120s), std::future_status::ready);
        EXPECT_EQ(a.get().value(), "\"done\"");
    }
}

TEST(Dispatcher, WaitedOnCommandsNeverQueueBehindBusyPools) {
    const BusyCase cases[] = {
        // Three of every long job: far more than any pool has workers.
        {"long jobs",
         {"export_clip", "upload_clip", "cloud_download", "cloud_list", "prepare_share", "share_link",
          "transcribe_clip", "install_whisper", "detect_game_apps", "prepare_edit"},
         3,
         {"save_clip", "get_status", "list_clips", "delete_clip", "reveal_clip", "get_config"}},
        // A page asks for an icon per game and per source on screen; the
        // lists of the first paint come through meanwhile.
        {"icon look-ups",
         {"app_icon_for_exe", "app_icon_for_path"},
         20,
         {"list_clips", "get_albums", "list_trash", "get_status", "get_config", "save_user_meta"}},
    };
    for (const BusyCase& c : cases) {
        SCOPED_TRACE(c.what);
        expect_answers_while_held(c);
    }
}

}  // namespace
}  // namespace brivet
