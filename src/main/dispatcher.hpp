// The dispatcher: finds a command by name and runs it where its mode says,
// answering the page exactly once through the responder.
#pragma once

#include <functional>
#include <memory>

#include "base/thread_pool.hpp"
#include "main/command_table.hpp"

namespace brivet {

using Responder = std::function<void(ipc::Answer)>;

class Dispatcher {
public:
    Dispatcher(const CommandTable& table, AppState& state, AppHandle& app);

    // False for a name that is not in the table (nothing is answered; the
    // caller rejects with not_found_text). Otherwise the call has been
    // answered (sync) or handed to a pool that will answer it.
    bool invoke_handler(const ipc::Invocation& inv, Responder respond);

    static std::string not_found_text(const std::string& name) { return "Command " + name + " not found"; }

private:
    ThreadPool& pool_for(Mode mode);

    const CommandTable& table_;
    AppState& state_;
    AppHandle& app_;
    std::unique_ptr<ThreadPool> tasks_;
    std::unique_ptr<ThreadPool> blocking_;
    // Long jobs queue among themselves only, so however many transfers and
    // encodes run, a save or a status request still finds a free worker.
    std::unique_ptr<ThreadPool> long_jobs_;
    // Icon look-ups search the disk and come in bursts (one per game and
    // source on screen); queued among themselves, the lists a view paints
    // first never wait behind them.
    std::unique_ptr<ThreadPool> lookups_;
};

}  // namespace brivet
