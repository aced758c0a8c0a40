// The dispatcher's pools: commands the user waits on answer while every
// long-job worker is busy and more long jobs are queued.
#include "main/dispatcher.hpp"

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "main/app_state.hpp"
#include "main/commands/register.hpp"
#include "shell/recorded_app.hpp"

namespace brivet {
namespace {

using namespace std::chrono_literals;

// Waited on commands and the long jobs that must never hold them up, by the
// names the pages use.
const char* const kWaitedOn[] = {"save_clip", "get_status", "list_clips", "delete_clip", "reveal_clip", "get_config"};
const char* const kLongJobs[] = {"export_clip",    "upload_clip",   "cloud_download", "cloud_list",
                                 "prepare_share",  "share_link",    "transcribe_clip", "install_whisper",
                                 "detect_game_apps", "prepare_edit"};

TEST(Dispatcher, WaitedOnCommandsNeverQueueBehindLongJobs) {
    CommandTable real;
    register_all_commands(real);

    // The same names with the modes they really have, each held until the
    // test lets go (long jobs) or answering at once.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    CommandTable table;
    for (const char* name : kLongJobs) {
        const CommandSpec* spec = real.find(name);
        ASSERT_NE(spec, nullptr) << name;
        table.add({name, spec->mode, [released](CommandContext&, const ipc::Args&) -> ipc::Answer {
                       released.wait();
                       return "\"done\"";
                   }});
    }
    for (const char* name : kWaitedOn) {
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

    // Three of every long job: far more than any pool has workers.
    std::vector<std::future<ipc::Answer>> long_answers;
    for (int round = 0; round < 3; ++round) {
        for (const char* name : kLongJobs) long_answers.push_back(start(name));
    }
    for (const char* name : kWaitedOn) {
        auto answer = start(name);
        // Generous: on a loaded machine a free worker still answers at once;
        // a queue behind the held jobs never answers before the release.
        ASSERT_EQ(answer.wait_for(60s), std::future_status::ready) << name << " queued behind long jobs";
        EXPECT_EQ(answer.get().value(), "\"now\"") << name;
    }
    for (auto& a : long_answers) EXPECT_NE(a.wait_for(0s), std::future_status::ready) << "a long job ran unheld";

    release.set_value();
    for (auto& a : long_answers) {
        ASSERT_EQ(a.wait_for(120s), std::future_status::ready);
        EXPECT_EQ(a.get().value(), "\"done\"");
    }
}

}  // namespace
}  // namespace brivet
