#include "audio/common/internal/NumberReader.h"

#include <ctype.h>

namespace android {

bool readInt32(const char* text, int32_t* value) {
    if (text == nullptr) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (isspace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!isdigit(*p)) return false;

    // Accumulate the magnitude in 64 bits and stop growing it once it is past
    // the 32-bit range, so any number of digits is read without overflow.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    for (; isdigit(*p); ++p) {
        if (magnitude <= limit) magnitude = magnitude * 10 + (*p - '0');
    }
    if (magnitude > limit) magnitude = limit;
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

int32_t readInt32Or0(const char* text) {
    int32_t value = 0;
    return readInt32(text, &value) ? value : 0;
}

}  // namespace android
