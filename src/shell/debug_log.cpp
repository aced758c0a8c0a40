#include "shell/debug_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "base/unique_fd.hpp"

namespace brivet {

void append_debug_log(std::string_view text) {
    UniqueFd fd(::open("brivet-debug.log", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) return;
    std::string line(text);
    line.push_back('\n');
    std::string_view rest = line;
    while (!rest.empty()) {  // one write per line keeps lines whole in the file
        ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace brivet
