/*
 * Keeps one copy running per user: try_acquire takes an exclusive non-blocking flock on a lock
 * file, and the holder then calls serve_show_requests, which binds a Unix socket beside it and
 * answers "show" lines on a detached thread. A later copy calls ask_running_copy_to_show, checks
 * the peer runs as the same user, sends "show\n" and reads "shown" or "no-window". release shuts
 * the listening socket to end that thread, then drops the lock.
 */
#include "platform/linux/instance_lock_linux.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/log.hpp"
#include "base/named_thread.hpp"
#include "base/temp_dir.hpp"

namespace brivet {

namespace {

constexpr const char* kName = "com.tamso.brivet.instance";

std::filesystem::path default_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute XDG_RUNTIME_DIR is taken; the last fallback still keeps both paths
    // absolute.
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    auto root = private_temp_root();
    if (root) return *root;
    return "/nonexistent";
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string p = path.string();
    // sun_path must also hold the terminating NUL, so a path as long as the array is refused and
    // memcpy copies size + 1 bytes.
    if (p.size() >= sizeof(addr.sun_path)) return failf("socket path too long: {}", p);
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    return addr;
}

bool same_user_peer(int fd, std::uint32_t* pid) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    if (pid != nullptr) *pid = static_cast<std::uint32_t>(cred.pid);
    return cred.uid == ::getuid();
}

void set_timeouts(int fd, int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

std::string read_line(int fd) {
    std::string line;
    char c = 0;
    while (line.size() < 64 && ::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
}

void write_all(int fd, std::string_view s) {
    while (!s.empty()) {
        // MSG_NOSIGNAL makes a closed peer an error instead of SIGPIPE; partial sends loop, any
        // failure gives up.
        ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

LinuxInstanceLock::LinuxInstanceLock(std::filesystem::path folder) {
    if (folder.empty()) folder = default_folder();
    lock_path_ = folder / (std::string(kName) + ".lock");
    socket_path_ = folder / (std::string(kName) + ".sock");
}

Result<bool> LinuxInstanceLock::try_acquire() {
    // O_NOFOLLOW refuses a symbolic link here; the flock lasts while lock_fd_ is open, and
    // EWOULDBLOCK means another process holds it.
    UniqueFd fd(::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return fail_os(fmt::format("could not open {}", lock_path_.string()));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return false;
        return fail_os(fmt::format("could not lock {}", lock_path_.string()));
    }
    lock_fd_ = std::move(fd);
    return true;
}

void LinuxInstanceLock::release() {
    if (listen_fd_) ::shutdown(listen_fd_.get(), SHUT_RDWR);  // wakes the serving thread
    listen_fd_.reset();
    lock_fd_.reset();
}

platform::ShowOutcome LinuxInstanceLock::ask_running_copy_to_show() {
    platform::ShowOutcome out;
    auto addr = socket_address(socket_path_);
    if (!addr) return out;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return out;
    set_timeouts(fd.get(), 5);
    // Any failure returns `out` as first built; pid is set only after the same-user check, and an
    // unknown reply leaves reply untouched.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0) return out;
    std::uint32_t pid = 0;
    if (!same_user_peer(fd.get(), &pid)) return out;
    out.pid = pid;
    write_all(fd.get(), "show\n");
    std::string reply = read_line(fd.get());
    if (reply == "shown") out.reply = platform::ShowReply::shown;
    if (reply == "no-window") out.reply = platform::ShowReply::no_window;
    return out;
}

Result<void> LinuxInstanceLock::serve_show_requests(std::function<bool()> show) {
    if (!lock_fd_) return fail("the instance lock is not held");
    auto addr = socket_address(socket_path_);
    if (!addr) return fail(std::move(addr.error()));
    // Holding the lock makes any socket left at this path a stale one.
    ::unlink(socket_path_.c_str());
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail_os("could not create the instance socket");
    // bind creates the socket file as 0777 minus the umask, so 0177 leaves 0600; the umask is
    // process-wide, hence restored at once.
    mode_t old = ::umask(0177);
    int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr));
    ::umask(old);
    if (bound != 0) return fail_os(fmt::format("could not bind {}", socket_path_.string()));
    if (::listen(fd.get(), 4) != 0) return fail_os("could not listen on the instance socket");
    int listen_fd = fd.get();
    listen_fd_ = std::move(fd);
    start_named_thread("instance-listen", [listen_fd, show = std::move(show)] {
        for (;;) {
            int c = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // the socket was closed (restart) or broke
            }
            UniqueFd conn(c);
            set_timeouts(c, 5);
            // conn closes at the end of each iteration, whether refused or answered; show runs on
            // this thread.
            if (!same_user_peer(c, nullptr)) continue;
            if (read_line(c) != "show") continue;
            write_all(c, show() ? "shown\n" : "no-window\n");
        }
    }).detach();
    return {};
}

}  // namespace brivet
