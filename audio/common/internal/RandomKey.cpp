#include "audio/common/internal/RandomKey.h"

#include <sys/random.h>
#include <time.h>

namespace android {

uint64_t randomOddKey(const void* self, uint64_t previous) {
    uint64_t key = 0;
    if (getrandom(&key, sizeof(key), GRND_NONBLOCK) == static_cast<ssize_t>(sizeof(key))) {
        return key | 1;
    }
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    key = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
          reinterpret_cast<uintptr_t>(self) ^ previous;
    return (key * 0x9e3779b97f4a7c15ull) | 1;
}

}  // namespace android
