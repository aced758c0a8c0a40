// Child processes, always from an argument list (posix_spawnp), never through
// a shell. Pipes are close-on-exec; SIGPIPE is ignored process-wide once a
// child is started, so a child that exits early gives EPIPE, not a signal.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/unique_fd.hpp"

namespace brivet {

struct Command {
    std::string program;  // a bare name (searched on PATH) or a path
    std::vector<std::string> args;
    std::optional<std::filesystem::path> cwd;
    std::vector<std::pair<std::string, std::string>> env_set;  // added to the inherited environment

    Command& arg(std::string a) {
        args.push_back(std::move(a));
        return *this;
    }
    template <class It>
    Command& arg_list(It first, It last) {
        args.insert(args.end(), first, last);
        return *this;
    }
    // "program arg1 arg2" for logs (not for running).
    std::string describe() const;
};

// A command that runs `program` with no arguments yet; add them with arg().
inline Command command_for(std::string program) { return Command{std::move(program), {}, {}, {}}; }

struct ExitStatus {
    int code = -1;   // exit code, or -1 when killed by a signal
    int signal = 0;  // terminating signal, or 0
    bool success() const { return signal == 0 && code == 0; }
    std::string describe() const;  // "exit status: 1" / "signal: 9"
};

struct ProcessOutput {
    ExitStatus status;
    std::string out;
    std::string err;
};

enum class Stdio { null, pipe, inherit };

struct SpawnOptions {
    Stdio in = Stdio::null;
    Stdio out = Stdio::pipe;
    Stdio err = Stdio::pipe;
};

// A running child. Destroying a child that still runs kills and reaps it.
class Child {
public:
    static Result<Child> spawn(const Command& cmd, SpawnOptions opts = {});
    Child(Child&&) noexcept;
    Child& operator=(Child&&) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    int stdin_fd() const { return in_.get(); }
    int stdout_fd() const { return out_.get(); }
    int stderr_fd() const { return err_.get(); }
    UniqueFd take_stdin() { return std::move(in_); }
    UniqueFd take_stdout() { return std::move(out_); }
    UniqueFd take_stderr() { return std::move(err_); }

    // Writes everything to the child's stdin (blocking).
    Result<void> write_stdin(std::string_view bytes);
    void close_stdin() { in_.reset(); }
    // Reads stdout and stderr together until both end, then waits.
    Result<ProcessOutput> collect();
    Result<ExitStatus> wait();
    void kill(int sig = 9);

private:
    Child() = default;
    pid_t pid_ = -1;
    UniqueFd in_, out_, err_;
};

// Runs a command to the end, feeding stdin_data (if any) and collecting its
// output. Fails only when it cannot be started or waited for; a non-zero exit
// is reported in the status.
Result<ProcessOutput> run_process(const Command& cmd, std::optional<std::string_view> stdin_data = std::nullopt);

// Raises a pipe's capacity (the encoder's stdin gets 1 MiB); best effort.
void grow_pipe(int fd, int bytes);

}  // namespace brivet
