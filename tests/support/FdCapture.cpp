#include "support/FdCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "support/io/ReadAll.h"

namespace nbtest {

namespace {

std::string capture(const std::function<void(int fd)>& writer, bool smallPipe) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "<pipe failed>";
    if (smallPipe) fcntl(fds[1], F_SETPIPE_SZ, 4096);
    std::string out;
    std::thread reader([&out, fd = fds[0]] { out = nbio::readAll(fd); });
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
