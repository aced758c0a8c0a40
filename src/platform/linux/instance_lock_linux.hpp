// One running copy per user: an flock on a lock file in XDG_RUNTIME_DIR (else
// the private temporary folder), and a Unix socket beside it through which a
// later copy asks the running one to show its window.
#pragma once

#include <filesystem>
#include <string>

#include "base/unique_fd.hpp"
#include "platform/instance_lock.hpp"

namespace brivet {

class LinuxInstanceLock : public platform::InstanceLock {
public:
    // `folder` empty: XDG_RUNTIME_DIR, else the private temporary folder.
    explicit LinuxInstanceLock(std::filesystem::path folder = {});

    Result<bool> try_acquire() override;
    void release() override;
    platform::ShowOutcome ask_running_copy_to_show() override;
    Result<void> serve_show_requests(std::function<bool()> show) override;

    const std::filesystem::path& lock_path() const { return lock_path_; }
    const std::filesystem::path& socket_path() const { return socket_path_; }

private:
    std::filesystem::path lock_path_;
    std::filesystem::path socket_path_;
    UniqueFd lock_fd_;
    UniqueFd listen_fd_;
};

}  // namespace brivet
