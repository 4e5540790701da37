#include "support/io/ReadAll.h"

#include <unistd.h>

#include "internal/Eintr.h"

namespace nbio {

std::string readAll(int fd) {
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = android::retryOnEintr([&] { return read(fd, buffer, sizeof(buffer)); });
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

}  // namespace nbio
