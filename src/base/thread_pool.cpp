/*
 * Runs posted tasks in arrival order on a fixed set of detached workers that share one queue,
 * mutex and condition variable through a shared pointer. post queues a task and wakes one worker;
 * the destructor only sets closing and wakes them all.
 */
#include "base/thread_pool.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/named_thread.hpp"

namespace brivet {

struct ThreadPool::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool closing = false;
};

ThreadPool::ThreadPool(unsigned threads, std::string name) : shared_(std::make_shared<Shared>()) {
    for (unsigned i = 0; i < threads; ++i) {
        start_named_thread(name, [s = shared_] {
            for (;;) {
                std::function<void()> task;
                {
                    std::unique_lock lock(s->mutex);
                    s->wake.wait(lock, [&] { return s->closing || !s->tasks.empty(); });
                    // A worker wakes to an empty queue only once closing is set, so tasks queued
                    // before the pool was dropped still run first.
                    if (s->tasks.empty()) return;
                    task = std::move(s->tasks.front());
                    s->tasks.pop_front();
                }
                // Runs outside the lock, so other workers and post can go on meanwhile.
                task();
            }
        }).detach();
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
    }
    shared_->wake.notify_all();
}

void ThreadPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->tasks.push_back(std::move(task));
    }
    shared_->wake.notify_one();
}

}  // namespace brivet
