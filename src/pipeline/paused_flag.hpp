// The process-wide paused flag: false at every start, never saved. While it
// is set, arriving frames are dropped, so the pacer keeps encoding the last
// picture; sound goes on.
#pragma once

#include <atomic>

namespace brivet {

inline std::atomic<bool>& paused_flag_storage() {
    static std::atomic<bool> flag{false};
    return flag;
}

inline void set_paused_flag(bool paused) { paused_flag_storage().store(paused); }
inline bool is_paused() { return paused_flag_storage().load(); }

}  // namespace brivet
