/*
 * Writes log lines to one stream, standard output unless write_to_stderr() switched it, and drops
 * events below info and every event after mute(). Process-wide atomics hold the install flag,
 * colour choice, mute flag and stream, so each can be read without a lock. Only the write itself
 * is serialised by a mutex, so lines from several threads never interleave. Colour stays off until
 * install() reads NO_COLOR.
 */
#include "base/log.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace brivet::log {
namespace {

std::atomic<bool> g_installed{false};
std::atomic<bool> g_colour{false};
std::atomic<bool> g_muted{false};
std::mutex g_write_mutex;
std::atomic<std::FILE*> g_stream{nullptr};

std::string_view level_name(Level l) {
    switch (l) {
        case Level::trace:
            return "TRACE";
        case Level::debug:
            return "DEBUG";
        case Level::info:
            // INFO and WARN are padded to five characters so the text after the level lines up.
            return " INFO";
        case Level::warn:
            return " WARN";
        case Level::error:
            return "ERROR";
    }
    return "?";
}

std::string_view level_colour(Level l) {
    switch (l) {
        case Level::trace:
            return "\x1b[35m";
        case Level::debug:
            return "\x1b[34m";
        case Level::info:
            return "\x1b[32m";
        case Level::warn:
            return "\x1b[33m";
        case Level::error:
            return "\x1b[31m";
    }
    return "";
}

std::string timestamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    auto secs = system_clock::to_time_t(now);
    // The microseconds within the current second, e.g. 12.3456789 s since the epoch gives 12345678
    // % 1000000 = 345678, printed as six digits.
    auto micros = duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm tm{};
    // gmtime_r fills this call's own tm, so concurrent writers share no static result; the Z
    // suffix marks the time as UTC.
    gmtime_r(&secs, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return fmt::format("{}.{:06}Z", buf, micros);
}

}  // namespace

// Colour is on when NO_COLOR is unset or empty; any other value, even "0", turns it off.
bool colour_from_env(const char* no_color) { return no_color == nullptr || no_color[0] == '\0'; }

bool install() {
    bool expected = false;
    // Only the first caller swaps the flag, so a second install returns false without reading
    // NO_COLOR again.
    if (!g_installed.compare_exchange_strong(expected, true)) return false;
    g_colour = colour_from_env(std::getenv("NO_COLOR"));
    return true;
}

void write_to_stderr() { g_stream = stderr; }

int output_descriptor() {
    std::FILE* stream = g_stream.load();
    // Falls back to stdout exactly as write() does, so the descriptor matches where lines go.
    return ::fileno(stream != nullptr ? stream : stdout);
}

void mute() { g_muted.store(true); }

// Trace and debug are always dropped; only mute() silences the rest.
bool enabled(Level level) { return level >= Level::info && !g_muted.load(); }

std::string format_line(Level level, std::string_view target, std::string_view message, bool colour) {
    if (colour) {
        return fmt::format("\x1b[2m{}\x1b[0m {}{}\x1b[0m \x1b[2m{}:\x1b[0m {}\n", timestamp(), level_colour(level),
                           level_name(level), target, message);
    }
    return fmt::format("{} {} {}: {}\n", timestamp(), level_name(level), target, message);
}

void write(Level level, std::string_view target, std::string_view message) {
    if (!enabled(level)) return;
    // The line is formatted before the lock is taken, so reading the clock and formatting do not
    // hold up other threads.
    std::string line = format_line(level, target, message, g_colour.load());
    std::FILE* stream = g_stream.load();
    if (stream == nullptr) stream = stdout;
    std::lock_guard lock(g_write_mutex);
    std::fwrite(line.data(), 1, line.size(), stream);
    // Flushed per line so each line has left the stream buffer before the next event.
    std::fflush(stream);
}

}  // namespace brivet::log
