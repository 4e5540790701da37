#include "support/io/ReadFully.h"

#include <unistd.h>

#include "internal/Eintr.h"

namespace nbio {

bool readFully(int fd, void* buffer, size_t size) {
    char* at = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = android::retryOnEintr([&] { return read(fd, at, size); });
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace nbio
