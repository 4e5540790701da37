// Text from outside (package names, paths from the clone profile, audio
// parameter strings and commands) shown in a log line. A control byte in it
// could end the line early or forge a second one, so such bytes are written
// as \xNN, and so is the backslash itself, so that an escape in a log line
// always means an escaped byte:
//
//   escapeForLog("alpha\nnotes") -> "alpha\x0anotes"
//   escapeForLog("a\\b")         -> "a\x5cb"
//
// Bytes of 128 and above are left as they are (folder names may be UTF-8).
//
// Not exported.
#pragma once

#include <string>
#include <string_view>

namespace android {

// A byte below 0x20, or 0x7f.
bool isControlByte(unsigned char c);
bool holdsControlByte(std::string_view text);

std::string escapeForLog(std::string_view text);

}  // namespace android
