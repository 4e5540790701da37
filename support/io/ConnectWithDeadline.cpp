#include "support/io/ConnectWithDeadline.h"

#include <errno.h>
#include <stddef.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "internal/Eintr.h"

namespace nbio {

namespace {

// Sleeps the whole of pause, also when signals interrupt the sleep.
void sleepFor(std::chrono::milliseconds pause) {
    const auto ms = pause.count();
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    android::retryOnEintr([&] { return nanosleep(&left, &left); });
}

bool worthRetrying(int error) {
    return error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
}

}  // namespace

Connection connectWithDeadline(const std::string& path,
                               std::chrono::steady_clock::time_point deadline,
                               std::chrono::milliseconds pause,
                               const std::function<bool()>& keepWaiting) {
    Connection result;
    sockaddr_un address{};
    // A path cut short would name another file.
    if (path.size() >= sizeof(address.sun_path)) {
        result.error = ENAMETOOLONG;
        return result;
    }
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);

    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            result.error = errno;
            result.socketFailed = true;
            return result;
        }
        // An interrupted connect() of a local socket leaves it unconnected,
        // so the call can simply be made again.
        if (android::retryOnEintr([&] {
                return connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
            }) == 0) {
            result.fd = fd;
            return result;
        }
        result.error = errno;
        close(fd);
        if (keepWaiting && !keepWaiting()) return result;
        if (!worthRetrying(result.error) || std::chrono::steady_clock::now() >= deadline)
            return result;
        sleepFor(pause);
    }
}

}  // namespace nbio
