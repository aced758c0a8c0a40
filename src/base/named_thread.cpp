#include "base/named_thread.hpp"

#include <pthread.h>

namespace brivet {

std::string thread_name_within_limit(std::string_view name) {
    if (name.size() <= kThreadNameLimit) return std::string(name);
    std::size_t cut = kThreadNameLimit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

void name_this_thread(std::string_view name) {
    // A name over the limit would be refused whole, leaving the old one.
    (void)::pthread_setname_np(::pthread_self(), thread_name_within_limit(name).c_str());
}

std::string this_thread_name() {
    char name[kThreadNameLimit + 1] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0) return {};
    return name;
}

}  // namespace brivet
