#include "sensor/internal/SocketAccess.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace android {
namespace sensorbridge {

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

bool SocketAccess::apply(const char* path) const {
    // The result of chown is not needed: when the owner cannot change, the
    // mode below still keeps everyone else out.
    (void)chown(path, mOwner, mGroup);
    return chmod(path, 0660) == 0;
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

}  // namespace sensorbridge
}  // namespace android
