// The process-wide log facility: formatted lines on standard output, one per
// event, with a time stamp, the level, the target (module) and the message.
// Events below INFO are dropped. Lines are coloured unless NO_COLOR is set to
// a non-empty value.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace brivet::log {

enum class Level { trace, debug, info, warn, error };

// Installs the facility; false when it was installed already.
bool install();
// Sends the lines to standard error instead (tools whose standard output is
// their answer).
void write_to_stderr();
// The descriptor the lines go to (for a report written where no stream may
// be used, such as a signal handler's).
int output_descriptor();
// Drops every later event (for tools whose output must stay clean).
void mute();
// Threshold and colour as decided by install() (or by the defaults).
bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message);
// Formats one line without writing it (used by tests and by write()).
std::string format_line(Level level, std::string_view target, std::string_view message, bool colour);
// Whether colour is on, from the value of NO_COLOR (null when unset).
bool colour_from_env(const char* no_color);

template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... args) {
    if (enabled(Level::info)) write(Level::info, target, fmt::format(f, std::forward<A>(args)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... args) {
    if (enabled(Level::warn)) write(Level::warn, target, fmt::format(f, std::forward<A>(args)...));
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... args) {
    if (enabled(Level::error)) write(Level::error, target, fmt::format(f, std::forward<A>(args)...));
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... args) {
    if (enabled(Level::debug)) write(Level::debug, target, fmt::format(f, std::forward<A>(args)...));
}

}  // namespace brivet::log
