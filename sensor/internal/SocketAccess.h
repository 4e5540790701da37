// Who may use the sensor socket: the ids its file is given and the rule a
// connected peer's credentials must meet.
//
// The file belongs to the platform's `system` user and its `net_bt_admin`
// group. Both names are looked up in the user and group databases each time
// an access is resolved; where a name is unknown (no database, as in a bare
// root file system) the platform's fixed ids apply: 1000 for `system`, 3001
// for `net_bt_admin`.
//
// The owner and mode are changed on the socket file itself, through a
// descriptor, never through a name: the socket's folder may be writable by
// others, who could swap a name for a link to a file of their choice.
//
// A peer is admitted when it runs as root, as the socket's owner, or with
// the socket's group as its primary group or one of its supplementary
// groups. The kernel records a peer's ids when it connects (SO_PEERCRED and
// SO_PEERGROUPS). Where the kernel cannot give the supplementary groups
// (before Linux 4.13) only the primary group counts: such a peer is refused
// rather than judged by /proc/<pid>/status, which describes whatever
// process holds that pid now, not the one that connected.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

namespace android {

class SocketAccess {
public:
    static constexpr uid_t kFallbackOwner = 1000;  // `system`
    static constexpr gid_t kFallbackGroup = 3001;  // `net_bt_admin`

    // Looks up the two names now.
    static SocketAccess resolve();

    SocketAccess(uid_t owner, gid_t group) : mOwner(owner), mGroup(group) {}

    uid_t owner() const { return mOwner; }
    gid_t group() const { return mGroup; }

    // Gives the file open at fd (an O_PATH descriptor will do; st is its
    // fstat) this owner and group, then mode 660 when it has another mode.
    // Returns false, errno from the failing call, when either change fails.
    bool applyTo(int fd, const struct stat& st) const;

    // The same for the socket file at path, reached without following a
    // link at its last component: anything but a socket there (a link, a
    // regular file) is left alone and gives false with errno ENOTSOCK.
    bool apply(const char* path) const;

    // Sets the mode of the file open at fd, which may be an O_PATH
    // descriptor: through /proc/self/fd where /proc is mounted, else with
    // fchmodat2 (Linux 6.6). Neither follows a name someone could replace.
    static bool changeMode(int fd, mode_t mode);

    // The rule above, on a peer's ids.
    bool admits(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) const;

    struct Peer {
        pid_t pid = 0;
        uid_t uid = static_cast<uid_t>(-1);
        gid_t gid = static_cast<gid_t>(-1);
        std::vector<gid_t> groups;
    };
    // Reads the ids the kernel recorded for the peer of a connected socket;
    // false when they cannot be read.
    static bool readPeer(int fd, Peer& peer);

private:
    uid_t mOwner;
    gid_t mGroup;
};

}  // namespace android
