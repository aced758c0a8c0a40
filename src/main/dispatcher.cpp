/*
 * Looks up each invocation's command by name. A sync command runs at once on the calling thread.
 * Any other mode is posted to one of four thread pools picked by that mode. For a found command,
 * the responder gets one answer. A C++ exception raised while reading arguments or running the
 * command is logged and becomes a rejection carrying its message.
 */
#include "main/dispatcher.hpp"

#include <exception>

#include "base/log.hpp"

namespace brivet {
namespace {

// The arguments are built inside the try, so an exception from the Args constructor is caught as
// well.
ipc::Answer run_guarded(const CommandSpec& spec, CommandContext& ctx, const ipc::Invocation& inv) {
    try {
        ipc::Args args(inv);
        return spec.run(ctx, args);
    } catch (const std::exception& e) {
        log::error("brivet::dispatch", "command {} failed: {}", inv.name, e.what());
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace

// Pool sizes: four general tasks, eight blocking, eight long jobs and two icon look-ups.
Dispatcher::Dispatcher(const CommandTable& table, AppState& state, AppHandle& app)
    : table_(table),
      state_(state),
      app_(app),
      tasks_(std::make_unique<ThreadPool>(4, "brivet-task")),
      blocking_(std::make_unique<ThreadPool>(8, "brivet-blocking")),
      long_jobs_(std::make_unique<ThreadPool>(8, "brivet-long-job")),
      lookups_(std::make_unique<ThreadPool>(2, "brivet-lookup")) {}

ThreadPool& Dispatcher::pool_for(Mode mode) {
    switch (mode) {
        case Mode::blocking:
            return *blocking_;
        case Mode::long_job:
            return *long_jobs_;
        case Mode::lookup:
            return *lookups_;
        // Async and any unlisted mode fall through to the general task pool. Sync never gets here,
        // because invoke_handler answers it first.
        default:
            return *tasks_;
    }
}

bool Dispatcher::invoke_handler(const ipc::Invocation& inv, Responder respond) {
    const CommandSpec* spec = table_.find(inv.name);
    if (spec == nullptr) return false;
    if (spec->mode == Mode::sync) {
        CommandContext ctx{state_, app_, inv.window};
        respond(run_guarded(*spec, ctx, inv));
        return true;
    }
    // The invocation is copied into the job because the pool may run the job after the caller has
    // returned. The spec pointer points into the table, which must outlive every queued job.
    auto job = [this, spec, inv, respond = std::move(respond)]() {
        CommandContext ctx{state_, app_, inv.window};
        respond(run_guarded(*spec, ctx, inv));
    };
    pool_for(spec->mode).post(std::move(job));
    return true;
}

}  // namespace brivet
