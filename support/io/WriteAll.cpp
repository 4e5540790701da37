#include "support/io/WriteAll.h"

#include <unistd.h>

#include "internal/Eintr.h"

namespace nbio {

bool writeAll(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = android::retryOnEintr([&] { return write(fd, at, size); });
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace nbio
