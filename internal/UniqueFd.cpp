#include "internal/UniqueFd.h"

#include <errno.h>
#include <unistd.h>

namespace android {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

int UniqueFd::release() {
    int fd = mFd;
    mFd = -1;
    return fd;
}

void UniqueFd::reset(int fd) {
    if (mFd >= 0 && mFd != fd) {
        int saved = errno;
        // Not retried on EINTR: on Linux the descriptor is gone either way.
        ::close(mFd);
        errno = saved;
    }
    mFd = fd;
}

}  // namespace android
