#include "audio/common/internal/DumpLines.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>

namespace android {

void appendDumpLine(std::string& out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (length < 0) return;
    out.append(line, std::min(static_cast<size_t>(length), sizeof(line) - 1));
}

}  // namespace android
