// Text rules shared by the detection code: comparing executable names, white
// space trimming as Unicode defines white space, and lower-casing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/ascii_text.hpp"    // ascii_lower, eq_ignore_ascii_case, used with these rules
#include "base/unicode_text.hpp"  // trim_unicode_space, used with these rules
#include "base/utf8_lossy.hpp"    // utf8_lossy, likewise

namespace brivet::detect {

// Whether a configured executable name names a running process's executable:
// equal, or equal once a trailing ".exe" is taken off the configured name,
// ASCII case ignored. So "Discord.exe" names the native "Discord" as well as
// a Windows "discord.exe" run by a compatibility loader.
bool exe_name_matches(std::string_view configured, std::string_view process_exe);

// Removes every trailing occurrence of suffix (exact case): "a.exe.exe" -> "a".
std::string strip_trailing(std::string_view s, std::string_view suffix);

// Full Unicode lower-casing of UTF-8 text; bytes that are not valid UTF-8
// become U+FFFD.
std::string lower_unicode(std::string_view s);

}  // namespace brivet::detect
