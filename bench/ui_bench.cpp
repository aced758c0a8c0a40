// Figures for the windows while the program records: the CPU of brivet and of
// each WebKit web process (its descendants named WebKitWebProcess), each over
// 10 s, with the main window shown on the Library, paused, on Settings,
// minimised, closed to the tray, and with the overlay showing notices (six
// clips in the Library); then
// the web processes' resident memory (and, with --long, again after 20
// minutes of recording with the window open). Starts openbox and the program
// (a test-bridge build) on the current display; run it on a private one:
//   scripts/with-desktop build/ui_bench [--long] [--program PATH]
#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "base/process.hpp"
#include "base/temp_dir.hpp"
#include "cpu_time.hpp"

using namespace brivet;
using brivet::bench::read_proc_stat;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kMeasure = std::chrono::seconds(10);
constexpr auto kLong = std::chrono::minutes(20);
constexpr int kClips = 6;

// The program with its scratch folders and its test bridge.
struct Program {
    Child child;
    std::uint16_t port = 0;
    std::string token;

    // Calls a command as the main page would; answers the bridge's reply.
    std::string invoke(const std::string& cmd, const std::string& args = "{}") const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string reply;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const std::string body = fmt::format(R"({{"cmd":"{}","args":{},"window":"main"}})", cmd, args);
            const std::string req = fmt::format(
                "POST /t/{}/invoke HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n"
                "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                token, port, body.size(), body);
            (void)::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
            char buf[4096];
            for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        const auto body = reply.find("\r\n\r\n");
        return body == std::string::npos ? reply : reply.substr(body + 4);
    }
};

// Reads the program's output until its bridge says where it listens.
std::uint16_t bridge_port(Child& child) {
    std::string out;
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    const std::string mark = "test bridge listening on 127.0.0.1:";
    while (Clock::now() < deadline) {
        pollfd p{child.stdout_fd(), POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(child.stdout_fd(), buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
        if (auto at = out.find(mark); at != std::string::npos && out.find('\n', at) != std::string::npos)
            return static_cast<std::uint16_t>(std::stoi(out.substr(at + mark.size())));
    }
    return 0;
}

// The pids of every descendant of `root` (the web processes may sit below a
// sandbox launcher), by command name.
std::multimap<std::string, long> descendants(long root) {
    std::map<long, std::pair<long, std::string>> table;  // pid -> parent, name
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (auto s = read_proc_stat(entry.path())) table[std::stol(name)] = {s->parent(), s->comm};
    }
    std::multimap<std::string, long> found;
    for (const auto& [pid, info] : table) {
        for (long up = info.first; up > 1;) {
            if (up == root) {
                found.emplace(info.second, pid);
                break;
            }
            auto it = table.find(up);
            if (it == table.end()) break;
            up = it->second.first;
        }
    }
    return found;
}

std::vector<long> web_processes(long root) {
    std::vector<long> pids;
    for (const auto& [name, pid] : descendants(root))
        if (name.starts_with("WebKitWebProces")) pids.push_back(pid);  // the kernel keeps 15 letters
    return pids;
}

double cpu_of(long pid) {
    auto s = read_proc_stat(pid);
    return s ? s->cpu_seconds() : 0;
}

// CPU of brivet and of each web process over kMeasure, as % of one core;
// `during` runs meanwhile (it may block a while) until the time is up.
void measure(const char* state, const Program& app, const std::function<void()>& during = {}) {
    const long root = app.child.pid();
    const auto web = web_processes(root);
    std::map<long, double> before;
    before[root] = cpu_of(root);
    for (long p : web) before[p] = cpu_of(p);
    const auto start = Clock::now();
    while (Clock::now() - start < kMeasure) {
        if (during)
            during();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const double wall = bench::secs(Clock::now() - start);
    if (auto s = read_proc_stat(root); !s || s->fields[0] == "Z") {
        std::printf("%-30s the program has ended\n", state);
        std::exit(1);
    }
    auto pct = [&](long pid) { return (cpu_of(pid) - before[pid]) / wall * 100.0; };
    std::string line = fmt::format("{:<30} brivet {:6.1f} %", state, pct(root));
    double total = 0;
    for (long p : web) {
        const double v = pct(p);
        total += v;
        line += fmt::format("   web {} {:6.1f} %", p, v);
    }
    std::printf("%s   (web total %.1f %%, %.1f s)\n", line.c_str(), total, wall);
    std::fflush(stdout);
}

void print_memory(const char* when, const Program& app) {
    std::string line = fmt::format("{:<30}", when);
    double total = 0;
    for (long p : web_processes(app.child.pid())) {
        const auto s = read_proc_stat(p);
        const double mb = s ? s->resident_bytes() / 1e6 : 0;
        total += mb;
        line += fmt::format("   web {} {:7.1f} MB", p, mb);
    }
    std::printf("%s   (web total %.1f MB)\n", line.c_str(), total);
    std::fflush(stdout);
}

void run_tool(std::vector<std::string> args) {
    Command cmd{"xdotool", std::move(args), {}, {}};
    (void)run_process(cmd);
}

// The main window's X id, found by its title.
std::string main_window() {
    auto found = run_process(Command{"xdotool", {"search", "--name", "^Brivet$"}, {}, {}});
    if (!found || found->out.empty()) return {};
    return found->out.substr(0, found->out.find('\n'));
}

// Clicks at a point of the page (below the title bar: the rail's buttons),
// then moves the pointer off the window so no hover stays lit.
void click_page(const std::string& window, int x, int y) {
    if (window.empty()) return;
    run_tool({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    run_tool({"mousemove", "--sync", "5000", "5000"});
}

void pause_for(std::chrono::seconds s) { std::this_thread::sleep_for(s); }

// The buffered seconds of the status, or -1.
double buffered_secs(const Program& app) {
    const std::string reply = app.invoke("get_status");
    const std::string key = "\"buffered_secs\":";
    const auto at = reply.find(key);
    return at == std::string::npos ? -1 : std::atof(reply.c_str() + at + key.size());
}

// Waits (at most 4 minutes) until the replay buffer stops growing: full.
void wait_for_full_buffer(const Program& app) {
    const auto deadline = Clock::now() + std::chrono::minutes(4);
    for (double last = buffered_secs(app); Clock::now() < deadline;) {
        pause_for(std::chrono::seconds(5));
        const double now = buffered_secs(app);
        if (now >= 0 && now - last < 2) return;
        last = now;
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool long_run = false;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "brivet";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--long")
            long_run = true;
        else if (a == "--program" && i + 1 < argc)
            program = argv[++i];
        else {
            std::fputs("usage: ui_bench [--long] [--program PATH]\n", stderr);
            return 2;
        }
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fputs("ui_bench: no DISPLAY; run it under scripts/with-desktop\n", stderr);
        return 1;
    }
    auto scratch = TempDir::create("brivet-ui-bench");
    if (!scratch) {
        std::fprintf(stderr, "ui_bench: %s\n", scratch.error().chained().c_str());
        return 1;
    }
    const auto root = scratch->path();
    for (const char* dir : {"home/Videos/Brivet", "data/com.tamso.brivet", "config", "xdgdata", "runtime", "wm"})
        std::filesystem::create_directories(root / dir);
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);

    const auto wm_home = root / "wm";
    auto wm = Child::spawn(Command{"openbox",
                                   {"--sm-disable"},
                                   {},
                                   {{"HOME", wm_home.string()}, {"XDG_CONFIG_HOME", (wm_home / "config").string()}}},
                           SpawnOptions{Stdio::null, Stdio::null, Stdio::null});
    if (!wm) {
        std::fprintf(stderr, "ui_bench: cannot start openbox: %s\n", wm.error().chained().c_str());
        return 1;
    }

    std::random_device random;
    const std::string token = fmt::format("{:08x}{:08x}", random(), random());
    Command cmd{program.string(),
                {},
                root / "home",
                {{"HOME", (root / "home").string()},
                 {"LOCALAPPDATA", (root / "data").string()},
                 {"XDG_CONFIG_HOME", (root / "config").string()},
                 {"XDG_DATA_HOME", (root / "xdgdata").string()},
                 {"XDG_RUNTIME_DIR", (root / "runtime").string()},
                 {"NO_COLOR", "1"},
                 {"BRIVET_TEST_BRIDGE", "0:" + token}}};
    auto child = Child::spawn(cmd, SpawnOptions{Stdio::null, Stdio::pipe, Stdio::inherit});
    if (!child) {
        std::fprintf(stderr, "ui_bench: cannot start %s: %s\n", program.c_str(), child.error().chained().c_str());
        return 1;
    }
    Program app{std::move(*child), 0, token};
    app.port = bridge_port(app.child);
    if (app.port == 0) {
        std::fputs("ui_bench: the program's test bridge did not listen (build with -DBRIVET_TEST_BRIDGE=ON)\n", stderr);
        return 1;
    }
    // Let the pages load and the buffer fill a while, then save six clips so
    // the Library shows cards with thumbnails, and let their notices pass.
    pause_for(std::chrono::seconds(15));
    for (int i = 0; i < kClips; ++i) app.invoke("save_clip");
    pause_for(std::chrono::seconds(5));
    const std::string window = main_window();
    if (window.empty() || web_processes(app.child.pid()).empty()) {
        std::fputs("ui_bench: the main window did not open\n", stderr);
        return 1;
    }
    std::printf("ui_bench: %s, %zu web processes, main window %s\n", program.c_str(),
                web_processes(app.child.pid()).size(), window.empty() ? "not found" : window.c_str());
    print_memory("memory after start", app);

    const auto long_start = Clock::now();
    measure("shown, Library, recording", app);
    app.invoke("set_paused", R"({"paused":true})");
    pause_for(std::chrono::seconds(2));
    measure("shown, paused", app);
    app.invoke("set_paused", R"({"paused":false})");
    // The rail's view buttons: Settings is the fourth, Library the first.
    click_page(window, 38, 275);
    pause_for(std::chrono::seconds(2));
    measure("shown, Settings", app);
    click_page(window, 38, 131);
    app.invoke("window_minimize");
    pause_for(std::chrono::seconds(2));
    measure("minimised", app);
    // A second launch asks the running copy to show its window and ends.
    const auto show_main = [&cmd] {
        (void)run_process(cmd);
        pause_for(std::chrono::seconds(3));
    };
    show_main();
    app.invoke("window_close");
    pause_for(std::chrono::seconds(2));
    measure("closed to the tray", app);
    // A save shows "saving" and then "saved" for 2.6 s; saves back to back
    // keep a notice standing for the whole time.
    measure("overlay notice (saves)", app, [&app] {
        app.invoke("save_clip");
        pause_for(std::chrono::seconds(2));
    });
    show_main();
    // Once the buffer is full its meter stands still and only the figures
    // move: the usual state of a recording that has run a while.
    wait_for_full_buffer(app);
    measure("shown, Library, buffer full", app);
    if (long_run) {
        std::puts("recording with the window open for 20 minutes...");
        while (Clock::now() - long_start < kLong) {
            pause_for(std::chrono::seconds(60));
            const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(Clock::now() - long_start).count();
            print_memory(fmt::format("memory after {} min", minutes).c_str(), app);
        }
        measure("shown, Library, after 20 min", app);
    }
    print_memory("memory at the end", app);
    ::kill(app.child.pid(), SIGTERM);
    (void)app.child.wait();
    return 0;
}
