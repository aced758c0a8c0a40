// The page's save: the page that asked reads the answer and tells the user
// itself, so nothing else hears of it.
#include <gtest/gtest.h>

#include <future>

#include "main/app_state.hpp"
#include "main/commands/register.hpp"
#include "main/dispatcher.hpp"
#include "shell/recorded_app.hpp"

namespace brivet {
namespace {

TEST(SaveClipCommand, AFailedSaveReachesOnlyThePageThatAsked) {
    CommandTable table;
    register_all_commands(table);
    AppState state;  // no recorder running
    RecordedApp app;
    Dispatcher dispatcher(table, state, app);
    std::promise<ipc::Answer> answered;
    auto answer = answered.get_future();
    ASSERT_TRUE(dispatcher.invoke_handler({"save_clip", Json::object(), false, "main"},
                                          [&answered](ipc::Answer a) { answered.set_value(std::move(a)); }));
    const ipc::Answer reply = answer.get();
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "the recorder is not running");
    EXPECT_TRUE(app.events().empty());
    EXPECT_TRUE(app.overlays().empty());
}

}  // namespace
}  // namespace brivet
