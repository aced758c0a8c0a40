/*
 * Tests starting a file drag. check_drag_paths validates the list, and start_file_drag checks it,
 * posts the drag as a task to the platform's event loop and answers at once. QueuedDragOut holds
 * those tasks until run_tasks, so a test can change the files between the answer and the drag.
 */
#include "library/file_drag.hpp"

#include <gtest/gtest.h>

#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;
using testing::spit;

// Keeps posted tasks until the test runs them, as an event loop would.
class QueuedDragOut : public platform::DragOut {
public:
    // Either fails the way an ended loop would, or queues the task without running it.
    Result<void> post_to_event_loop(std::function<void()> task) override {
        if (refuse_posting) return fail("the event loop has ended");
        tasks.push_back(std::move(task));
        return {};
    }
    Result<void> drag_files(const std::vector<fs::path>& paths) override {
        dragged.push_back(paths);
        return {};
    }
    // Moves the queue out before running it, so a task that posts again neither disturbs this loop
    // nor runs in this pass.
    void run_tasks() {
        auto now = std::move(tasks);
        tasks.clear();
        for (auto& t : now) t();
    }
    bool refuse_posting = false;
    std::vector<std::function<void()>> tasks;
    std::vector<std::vector<fs::path>> dragged;
};

TEST(FileDrag, PathChecks) {
    ScratchDir dir;
    spit(dir / "a.mp4", "a");
    // Only the first missing path is named in the error, and a folder is accepted.
    EXPECT_EQ(check_drag_paths({}).error().chained(), "nothing to drag");
    EXPECT_EQ(check_drag_paths({dir / "a.mp4", dir / "gone.mp4", dir / "also-gone.mp4"}).error().chained(),
              (dir / "gone.mp4").string() + " no longer exists");
    EXPECT_TRUE(check_drag_paths({dir / "a.mp4", dir.path()}));
}

TEST(FileDrag, CommandAnswersBeforeTheDragRunsOnTheLoop) {
    ScratchDir dir;
    spit(dir / "a.mp4", "a");
    spit(dir / "b.mp4", "b");
    auto drag = std::make_shared<QueuedDragOut>();
    ASSERT_TRUE(start_file_drag(drag, {dir / "a.mp4", dir / "b.mp4"}));
    EXPECT_TRUE(drag->dragged.empty());
    drag->run_tasks();
    ASSERT_EQ(drag->dragged.size(), 1u);
    EXPECT_EQ(drag->dragged[0], (std::vector<fs::path>{dir / "a.mp4", dir / "b.mp4"}));
}

// The paths are checked again when the task runs, so a clip removed after the answer is not
// dragged.
TEST(FileDrag, AClipGoneBeforeTheLoopRunsIsNotDragged) {
    ScratchDir dir;
    spit(dir / "a.mp4", "a");
    auto drag = std::make_shared<QueuedDragOut>();
    ASSERT_TRUE(start_file_drag(drag, {dir / "a.mp4"}));
    fs::remove(dir / "a.mp4");
    drag->run_tasks();  // logs "file drag failed: ... no longer exists"
    EXPECT_TRUE(drag->dragged.empty());
}

// A null shell or refused posting is reported with "could not start the drag", and no rejected
// call leaves a queued task.
TEST(FileDrag, Rejections) {
    ScratchDir dir;
    spit(dir / "a.mp4", "a");
    auto drag = std::make_shared<QueuedDragOut>();
    EXPECT_EQ(start_file_drag(drag, {}).error().chained(), "nothing to drag");
    EXPECT_EQ(start_file_drag(drag, {dir / "x.mp4"}).error().chained(), (dir / "x.mp4").string() + " no longer exists");
    drag->refuse_posting = true;
    EXPECT_EQ(start_file_drag(drag, {dir / "a.mp4"}).error().chained(),
              "could not start the drag: the event loop has ended");
    EXPECT_EQ(start_file_drag(nullptr, {dir / "a.mp4"}).error().chained(),
              "could not start the drag: no desktop shell is running");
    EXPECT_TRUE(drag->tasks.empty());
}

}  // namespace
}  // namespace brivet
