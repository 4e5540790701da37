#include "support/FdCapture.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace nbtest {

namespace {

std::string capture(const std::function<void(int fd)>& writer, bool smallPipe) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "<pipe failed>";
    if (smallPipe) fcntl(fds[1], F_SETPIPE_SZ, 4096);
    std::string out;
    std::thread reader([&out, fd = fds[0]] {
        char buffer[4096];
        for (;;) {
            ssize_t n = read(fd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
    });
    writer(fds[1]);
    close(fds[1]);
    reader.join();
    close(fds[0]);
    return out;
}

}  // namespace

std::string captureFd(const std::function<void(int fd)>& writer) { return capture(writer, false); }

std::string captureFdSmallPipe(const std::function<void(int fd)>& writer) {
    return capture(writer, true);
}

}  // namespace nbtest
