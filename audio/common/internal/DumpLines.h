// The lines of the registries' dumps. Each service formats its whole dump
// into one string and writes it with one call: a registry of a thousand ids
// is one write, not a thousand, and the text is one state of the registry.
#pragma once

#include <string>

namespace android {

// Appends one line formatted into a 256-byte buffer (a longer line is cut
// to its first 255 bytes; a format the C library cannot render adds
// nothing).
__attribute__((format(printf, 2, 3))) void appendDumpLine(std::string& out, const char* format,
                                                          ...);

}  // namespace android
