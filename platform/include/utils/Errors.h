// Status codes of the platform's utility library: negative error numbers,
// 0 for success. Only the values this library hands back are listed.
#pragma once

#include <stdint.h>

namespace android {

typedef int32_t status_t;

enum {
    OK = 0,
    NO_ERROR = 0,
    NAME_NOT_FOUND = -2,      // -ENOENT
    NO_MEMORY = -12,          // -ENOMEM
    ALREADY_EXISTS = -17,     // -EEXIST
    BAD_VALUE = -22,          // -EINVAL
    INVALID_OPERATION = -38,  // -ENOSYS
    BAD_INDEX = -75,          // -EOVERFLOW: an index past the end
};

}  // namespace android
