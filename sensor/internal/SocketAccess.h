// Who may use the sensor socket: the ids its file is given and the rule a
// connected peer's credentials must meet.
//
// The file belongs to the platform's `system` user and its `net_bt_admin`
// group. Both names are looked up in the user and group databases each time
// an access is resolved; where a name is unknown (no database, as in a bare
// root file system) the platform's fixed ids apply: 1000 for `system`, 3001
// for `net_bt_admin`.
//
// A peer is admitted when it runs as root, as the socket's owner, or with
// the socket's group as its primary group or one of its supplementary
// groups. The kernel records a peer's ids when it connects (SO_PEERCRED and
// SO_PEERGROUPS); where the kernel cannot give the supplementary groups,
// only the primary group counts.
#pragma once

#include <sys/types.h>

#include <vector>

namespace android {
namespace sensorbridge {

class SocketAccess {
public:
    static constexpr uid_t kFallbackOwner = 1000;  // `system`
    static constexpr gid_t kFallbackGroup = 3001;  // `net_bt_admin`

    // Looks up the two names now.
    static SocketAccess resolve();

    SocketAccess(uid_t owner, gid_t group) : mOwner(owner), mGroup(group) {}

    uid_t owner() const { return mOwner; }
    gid_t group() const { return mGroup; }

    // Gives path this owner and group, then mode 660. Returns false (errno
    // set) when the mode could not be set; a failed change of owner alone
    // leaves the file no wider than 660 and is not an error here.
    bool apply(const char* path) const;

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

}  // namespace sensorbridge
}  // namespace android
