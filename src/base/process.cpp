/*
 * Starts child processes with posix_spawnp, wiring stdin, stdout and stderr each to a new pipe,
 * /dev/null or the parent's own stream as SpawnOptions says, and keeps the parent's pipe ends in a
 * Child. A Child holds its pid until wait() reaps it and sets pid_ to -1; moving from a Child also
 * leaves -1. Destroying or assigning over a Child that still holds a pid sends signal 9 and reaps
 * it. collect() drains both output pipes with poll until each ends, then waits; run_process
 * combines spawn, an optional stdin write and collect.
 */
#include "base/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

// The inherited environment, which build_env copies for the child.
extern char** environ;

namespace brivet {
namespace {

void ignore_sigpipe_once() {
    static std::once_flag once;
    // call_once runs the signal call only on the first spawn, even when several threads spawn at
    // once.
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

struct Pipe {
    UniqueFd read, write;
};

Result<Pipe> make_pipe() {
    int fds[2];
    // O_CLOEXEC keeps both ends out of every exec; dup2 in the spawn actions gives the copy at 0,
    // 1 or 2 a descriptor without that flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail_os("could not create a pipe");
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Copies each inherited entry whose name env_set does not override, then appends every env_set
// pair, so an override replaces the inherited value instead of sitting beside it. An entry without
// '=' counts its whole text as the name.
std::vector<std::string> build_env(const Command& cmd) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        std::string_view key = entry.substr(0, eq);
        bool overridden = false;
        for (auto& [k, v] : cmd.env_set) overridden |= (k == key);
        if (!overridden) env.emplace_back(entry);
    }
    for (auto& [k, v] : cmd.env_set) env.push_back(k + "=" + v);
    return env;
}

// code stays -1 unless the child exited, and signal stays 0 unless a signal ended it.
ExitStatus decode_status(int raw) {
    ExitStatus s;
    if (WIFEXITED(raw)) {
        s.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        s.signal = WTERMSIG(raw);
    }
    return s;
}

}  // namespace

std::string Command::describe() const {
    std::string s = program;
    for (auto& a : args) s += " " + a;
    return s;
}

std::string ExitStatus::describe() const {
    // The signal is checked first because code is -1 whenever a signal ended the child.
    if (signal != 0) return fmt::format("signal: {}", signal);
    return fmt::format("exit status: {}", code);
}

Result<Child> Child::spawn(const Command& cmd, SpawnOptions opts) {
    ignore_sigpipe_once();
    Pipe in, out, err;
    // Only Stdio::pipe makes a pipe; for null and inherit p stays empty.
    auto open_pipe = [](Stdio s, Pipe& p) -> Result<void> {
        if (s != Stdio::pipe) return {};
        auto made = make_pipe();
        if (!made) return fail(made.error());
        p = std::move(*made);
        return {};
    };
    if (auto r = open_pipe(opts.in, in); !r) return fail(r.error());
    if (auto r = open_pipe(opts.out, out); !r) return fail(r.error());
    if (auto r = open_pipe(opts.err, err); !r) return fail(r.error());

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's side of each pipe is used: the read end for stdin, the write ends for the
    // outputs. Inherit adds no action, so the child keeps the parent's descriptor at target.
    auto wire = [&](Stdio s, int target, int pipe_end) {
        if (s == Stdio::pipe) {
            posix_spawn_file_actions_adddup2(&fa, pipe_end, target);
        } else if (s == Stdio::null) {
            // /dev/null is opened read-only for stdin and write-only for stdout and stderr.
            posix_spawn_file_actions_addopen(&fa, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    };
    wire(opts.in, 0, in.read.get());
    wire(opts.out, 1, out.write.get());
    wire(opts.err, 2, err.write.get());
    // File actions run in the order added, so the change of folder comes after the descriptors are
    // set up.
    if (cmd.cwd) posix_spawn_file_actions_addchdir_np(&fa, cmd.cwd->c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // SIGPIPE is reset to its default in the child because an ignored disposition from the parent
    // would survive the exec; the child's signal mask is also cleared.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // argv_store and env_store own the strings that argv and envp point into, so they must live
    // until posix_spawnp returns.
    std::vector<std::string> argv_store;
    argv_store.push_back(cmd.program);
    argv_store.insert(argv_store.end(), cmd.args.begin(), cmd.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto env_store = build_env(cmd);
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // A bare name is searched on PATH; rc is an error number itself, not -1 with errno set.
    int rc = ::posix_spawnp(&pid, cmd.program.c_str(), &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // On failure every pipe made above is closed as the Pipe locals go out of scope.
    if (rc != 0) return fail(Error::os(rc).context(fmt::format("could not start {}", cmd.program)));

    Child c;
    c.pid_ = pid;
    // The parent keeps the opposite ends; the child's ends close with the Pipe locals, so out_ and
    // err_ can reach end of file once the child exits.
    c.in_ = std::move(in.write);
    c.out_ = std::move(out.read);
    c.err_ = std::move(err.read);
    return c;
}

Child::Child(Child&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)), in_(std::move(o.in_)), out_(std::move(o.out_)), err_(std::move(o.err_)) {}

Child& Child::operator=(Child&& o) noexcept {
    if (this != &o) {
        // A Child still holding a live pid is killed and reaped before it takes the other's.
        if (pid_ > 0) {
            kill();
            (void)wait();
        }
        pid_ = std::exchange(o.pid_, -1);
        in_ = std::move(o.in_);
        out_ = std::move(o.out_);
        err_ = std::move(o.err_);
    }
    return *this;
}

Child::~Child() {
    in_.reset();
    if (pid_ > 0) {
        kill();
        (void)wait();
    }
}

Result<void> Child::write_stdin(std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes; the loop sends the rest and retries after EINTR.
        // A child that has closed its input gives EPIPE, which is returned as a failure.
        ssize_t n = ::write(in_.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_os("could not write to the child's input");
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

Result<ProcessOutput> Child::collect() {
    ProcessOutput po;
    struct pollfd fds[2];
    // Index 0 is stdout and 1 is stderr; idx maps each poll slot back to that index, since a
    // closed pipe drops out of fds.
    std::string* sinks[2] = {&po.out, &po.err};
    UniqueFd* owners[2] = {&out_, &err_};
    char buf[65536];
    for (;;) {
        int n = 0;
        int idx[2];
        for (int i = 0; i < 2; ++i) {
            // A pipe never made (null or inherit) is empty from the start and is never polled.
            if (*owners[i]) {
                fds[n] = {owners[i]->get(), POLLIN, 0};
                idx[n++] = i;
            }
        }
        if (n == 0) break;
        // A timeout of -1 waits without limit.
        if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            return fail_os("could not read the child's output");
        }
        for (int k = 0; k < n; ++k) {
            // Any event, including POLLHUP or POLLERR, leads to a read; after a hang-up the read
            // returns 0 once the data is drained.
            if (fds[k].revents == 0) continue;
            ssize_t got = ::read(fds[k].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[idx[k]]->append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                owners[idx[k]]->reset();
            }
        }
    }
    auto st = wait();
    if (!st) return fail(st.error());
    po.status = *st;
    return po;
}

Result<ExitStatus> Child::wait() {
    // A reaped child has pid_ -1, so a second call fails instead of waiting on a pid the system
    // may have given to another process.
    if (pid_ <= 0) return fail("the child was already waited for");
    int raw = 0;
    for (;;) {
        pid_t r = ::waitpid(pid_, &raw, 0);
        if (r == pid_) break;
        // EINTR retries; any other result fails and leaves pid_ as it was.
        if (r < 0 && errno == EINTR) continue;
        return fail_os("could not wait for the child");
    }
    pid_ = -1;
    return decode_status(raw);
}

void Child::kill(int sig) {
    // No signal is sent once the child has been reaped, since pid_ is then -1.
    if (pid_ > 0) ::kill(pid_, sig);
}

Result<ProcessOutput> run_process(const Command& cmd, std::optional<std::string_view> stdin_data) {
    SpawnOptions opts;
    // Without input the child's stdin is /dev/null, so a child that reads it sees end of file at
    // once.
    opts.in = stdin_data ? Stdio::pipe : Stdio::null;
    auto child = Child::spawn(cmd, opts);
    if (!child) return fail(child.error());
    if (stdin_data) {
        // Small inputs only: written before reading, so a child that fills its
        // output pipe first must not be given more than a pipe's worth.
        (void)child->write_stdin(*stdin_data);
        // Closing stdin after the write gives the child end of file on its input.
        child->close_stdin();
    }
    return child->collect();
}

// F_SETPIPE_SZ is Linux-specific; a refusal is ignored.
void grow_pipe(int fd, int bytes) { (void)::fcntl(fd, F_SETPIPE_SZ, bytes); }

}  // namespace brivet
