#include "platform/linux/opener_xdg.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "base/log.hpp"
#include "base/named_thread.hpp"
#include "base/process.hpp"

namespace brivet {

Result<void> XdgOpener::open(const std::string& target) {
    auto could_not = [&] { return failf("could not open {}", target); };
    // A target that reads as an option never reaches xdg-open.
    if (target.empty() || target.front() == '-') return could_not();
    auto child = Child::spawn(Command{"xdg-open", {target}, {}, {}}, {Stdio::null, Stdio::null, Stdio::null});
    if (!child) {
        log::warn("brivet", "xdg-open: {:#}", child.error());
        return could_not();
    }
    // xdg-open usually hands over and exits at once; some desktops keep it
    // until the opened program ends, so wait only a while and leave the rest
    // of the wait (and the reaping) to a thread.
    auto waiter = std::make_shared<std::promise<Result<ExitStatus>>>();
    auto done = waiter->get_future();
    start_named_thread("open-wait", [c = std::move(*child), waiter]() mutable {
        waiter->set_value(c.wait());
    }).detach();
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return {};
    auto status = done.get();
    if (!status || !status->success()) {
        log::warn("brivet", "xdg-open {} failed: {}", target, status ? status->describe() : status.error().chained());
        return could_not();
    }
    return {};
}

}  // namespace brivet
