// The seven cue sounds and their names.
#pragma once

#include <string>
#include <string_view>

namespace brivet {

enum class CueSound { shutter = 0, thump = 1, bloom = 2, wood = 3, swell = 4, arcade = 5, error = 6 };

std::string_view cue_name(CueSound cue);
// ASCII-lower-cased exact match; anything else (also "") is bloom.
CueSound cue_from_name(std::string_view name);
// "cue-{name}.wav"
std::string cue_file_name(CueSound cue);

}  // namespace brivet
