// Text helpers for the command lines and outputs of ffmpeg, ffprobe and the
// Whisper program.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/unicode_text.hpp"

namespace brivet::edit {

// Bytes decoded as UTF-8 (utf8_lossy_by_sequence), trimmed of white space at
// both ends: how a tool's error output is quoted in messages.
std::string tool_message(std::string_view bytes);

// Seconds as ffmpeg arguments: fixed point with six decimals, never exponent
// form.
std::string secs6(double secs);
// A bitrate in kbit/s: the nearest whole number followed by "k".
std::string kbps(double kbit_per_sec);

// The operating system's text of a failed start, as a plain message:
// "No such file or directory".
std::string os_text(const Error& e);
// A failed start as an Error whose cause is the operating system's error.
Error os_cause(const Error& e, std::string outer);

}  // namespace brivet::edit
