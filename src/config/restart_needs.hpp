// Which settings a save changes that the running recorder took at start-up:
// the fields whose table entry names a restart need, compared between what
// runs and what is saved.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "config/record_table.hpp"

namespace brivet {

// The texts a save lists, in the order it lists them.
struct RestartText {
    RestartNeed need;
    std::string_view text;
};
inline constexpr std::array<RestartText, 6> restart_texts = {{
    {RestartNeed::buffer_length, "buffer length"},
    {RestartNeed::frame_rate, "frame rate"},
    {RestartNeed::quality, "quality"},
    {RestartNeed::resolution, "resolution"},
    {RestartNeed::keyframe_interval, "keyframe interval"},
    {RestartNeed::audio_sources, "audio sources"},
}};

// Whether two values differ in what the recorder took from them. A record
// compares only its fields that need a restart (an audio application's path
// does not count); a list of records compares its length and then entry by
// entry; any other value compares whole.
template <class T>
bool differs_for_restart(const T& a, const T& b) {
    if constexpr (DescribedRecord<T>) {
        bool differs = false;
        for_each_field<T>([&](const auto& field) {
            if (field.restart != RestartNeed::none) {
                differs = differs || differs_for_restart(a.*field.member, b.*field.member);
            }
        });
        return differs;
    } else if constexpr (is_record_list<T>()) {
        if (a.size() != b.size()) return true;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (differs_for_restart(a[i], b[i])) return true;
        }
        return false;
    } else {
        return a != b;
    }
}

// The restart texts for every need whose fields differ, in list order.
template <DescribedRecord R>
std::vector<std::string> restart_needs(const R& running, const R& saved) {
    std::vector<RestartNeed> changed;
    for_each_field<R>([&](const auto& field) {
        if (field.restart != RestartNeed::none && differs_for_restart(running.*field.member, saved.*field.member)) {
            changed.push_back(field.restart);
        }
    });
    std::vector<std::string> out;
    for (const auto& [need, text] : restart_texts) {
        if (std::find(changed.begin(), changed.end(), need) != changed.end()) out.emplace_back(text);
    }
    return out;
}

}  // namespace brivet
