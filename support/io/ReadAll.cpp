#include "support/io/ReadAll.h"

#include <unistd.h>

#include <thread>
#include <vector>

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

std::string readAllSlowly(int fd, std::chrono::microseconds start, size_t chunk,
                          std::chrono::microseconds pause) {
    std::this_thread::sleep_for(start);
    std::string text;
    std::vector<char> buffer(chunk);
    for (;;) {
        const ssize_t n =
            android::retryOnEintr([&] { return read(fd, buffer.data(), buffer.size()); });
        if (n <= 0) break;
        text.append(buffer.data(), static_cast<size_t>(n));
        std::this_thread::sleep_for(pause);
    }
    return text;
}

}  // namespace nbio
