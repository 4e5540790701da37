#include "sensor/internal/SocketAccess.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "internal/Eintr.h"
#include "internal/UniqueFd.h"

// The same number on every architecture; older C libraries do not name it.
#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452
#endif

namespace android {

namespace {

constexpr const char* kOwnerName = "system";
constexpr const char* kGroupName = "net_bt_admin";

uid_t lookUpUser(const char* name, uid_t fallback) {
    std::vector<char> buffer(1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        int error = getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return (error == 0 && found != nullptr) ? found->pw_uid : fallback;
    }
}

gid_t lookUpGroup(const char* name, gid_t fallback) {
    std::vector<char> buffer(1024);
    for (;;) {
        group entry{};
        group* found = nullptr;
        int error = getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return (error == 0 && found != nullptr) ? found->gr_gid : fallback;
    }
}

}  // namespace

SocketAccess SocketAccess::resolve() {
    int saved = errno;  // a failed look-up is not the caller's error
    SocketAccess access(lookUpUser(kOwnerName, kFallbackOwner),
                        lookUpGroup(kGroupName, kFallbackGroup));
    errno = saved;
    return access;
}

bool SocketAccess::changeMode(int fd, mode_t mode) {
    char self[32];
    snprintf(self, sizeof(self), "/proc/self/fd/%d", fd);
    // The /proc entry leads to the very file the descriptor holds, whatever
    // became of its name since.
    if (retryOnEintr([&] { return chmod(self, mode); }) == 0) return true;
    if (errno != ENOENT) return false;
    // No /proc (a bare chroot): the kernel's own call on the descriptor.
    return syscall(SYS_fchmodat2, fd, "", mode, AT_EMPTY_PATH) == 0;
}

bool SocketAccess::applyTo(int fd, const struct stat& st) const {
    if ((st.st_uid != mOwner || st.st_gid != mGroup) &&
        fchownat(fd, "", mOwner, mGroup, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if ((st.st_mode & 07777) == 0660) return true;
    return changeMode(fd, 0660);
}

bool SocketAccess::apply(const char* path) const {
    UniqueFd file(retryOnEintr([&] { return open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
    if (!file.valid()) return false;
    struct stat st {};
    if (fstat(file.get(), &st) != 0) return false;
    if (!S_ISSOCK(st.st_mode)) {
        errno = ENOTSOCK;
        return false;
    }
    return applyTo(file.get(), st);
}

bool SocketAccess::admits(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) const {
    if (uid == 0 || uid == mOwner || gid == mGroup) return true;
    return std::find(groups.begin(), groups.end(), mGroup) != groups.end();
}

bool SocketAccess::readPeer(int fd, Peer& peer) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials))
        return false;
    peer.pid = credentials.pid;
    peer.uid = credentials.uid;
    peer.gid = credentials.gid;
    peer.groups.clear();

#ifdef SO_PEERGROUPS
    // The list's length is not known in advance: the kernel answers ERANGE
    // with the length it needs.
    std::vector<gid_t> groups(16);
    for (int attempt = 0; attempt < 4; ++attempt) {
        socklen_t bytes = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &bytes) == 0) {
            groups.resize(bytes / sizeof(gid_t));
            peer.groups = std::move(groups);
            break;
        }
        if (errno != ERANGE) break;  // an older kernel: primary group only
        groups.resize(bytes / sizeof(gid_t) + 1);
    }
#endif
    return true;
}

}  // namespace android
