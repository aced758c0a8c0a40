// Threads that carry a name the system shows (top -H, a debugger, a core
// dump, the crash report). A thread nobody names keeps the name of the
// thread that started it, so a fault in it reads as one of the main thread:
// every thread the program starts is started here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace brivet {

// The most bytes of a name the system keeps.
inline constexpr std::size_t kThreadNameLimit = 15;

// The name cut to the limit, never inside a UTF-8 character.
std::string thread_name_within_limit(std::string_view name);

// Names the calling thread (cut to the limit).
void name_this_thread(std::string_view name);

// The calling thread's name as the system keeps it.
std::string this_thread_name();

// Starts `body` on a new thread that is named before it runs anything.
// Throws std::system_error when no thread can be started, as std::thread does.
template <class Body>
std::thread start_named_thread(std::string_view name, Body&& body) {
    return std::thread([name = thread_name_within_limit(name), body = std::forward<Body>(body)]() mutable {
        name_this_thread(name);
        body();
    });
}

}  // namespace brivet
