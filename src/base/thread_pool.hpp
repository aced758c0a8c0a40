// A fixed set of worker threads taking tasks in order. Workers are detached
// with the pool's shared state, so the pool can be dropped while tasks run.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace brivet {

class ThreadPool {
public:
    ThreadPool(unsigned threads, std::string name);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(std::function<void()> task);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace brivet
