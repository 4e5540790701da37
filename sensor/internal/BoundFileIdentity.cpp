#include "sensor/internal/BoundFileIdentity.h"

#include <errno.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>

#include "internal/Eintr.h"
#include "internal/UniqueFd.h"

namespace android {

namespace {

struct Request {
    nlmsghdr header;
    unix_diag_req body;
};

// The kernel names the device as its own dev_t: 12 bits of major above
// 20 bits of minor.
bool sameDevice(uint32_t kernelDev, dev_t dev) {
    return (kernelDev >> 20) == major(dev) && (kernelDev & 0xfffff) == minor(dev);
}

}  // namespace

bool isBoundFile(int fd, const struct stat& st) {
    struct stat socketInode {};
    if (fstat(fd, &socketInode) != 0) return false;

    UniqueFd diag(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!diag.valid()) return false;
    Request request{};
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.body.sdiag_family = AF_UNIX;
    request.body.udiag_ino = static_cast<uint32_t>(socketInode.st_ino);
    request.body.udiag_show = UDIAG_SHOW_VFS;
    request.body.udiag_cookie[0] = request.body.udiag_cookie[1] = ~0u;  // any
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (retryOnEintr([&] {
            return sendto(diag.get(), &request, sizeof(request), 0,
                          reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel));
        }) != static_cast<ssize_t>(sizeof(request)))
        return false;

    // One answer: the socket's description, or an error. Anything else (a
    // datagram not from the kernel, a cut answer) tells nothing.
    alignas(nlmsghdr) unsigned char answer[1024];
    sockaddr_nl from{};
    socklen_t fromLength = sizeof(from);
    const ssize_t got = retryOnEintr([&] {
        return recvfrom(diag.get(), answer, sizeof(answer), 0, reinterpret_cast<sockaddr*>(&from),
                        &fromLength);
    });
    if (got < 0) return false;
// The kernel's netlink macros (NLMSG_DATA, RTA_OK, RTA_NEXT) are C: the
// casts and the int arithmetic they expand to are theirs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wsign-conversion"
    const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(answer);
    if (from.nl_pid != 0 || !NLMSG_OK(header, static_cast<size_t>(got))) {
        errno = EPROTO;
        return false;
    }
    if (header->nlmsg_type == NLMSG_ERROR) {
        const nlmsgerr* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        errno = error->error < 0 ? -error->error : EPROTO;
        return false;
    }
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) {
        errno = EPROTO;
        return false;
    }
    const unix_diag_msg* message = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
    if (message->udiag_ino != static_cast<uint32_t>(socketInode.st_ino)) {
        errno = EPROTO;
        return false;
    }
    int left = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
    for (const rtattr* attribute = reinterpret_cast<const rtattr*>(message + 1);
         RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type != UNIX_DIAG_VFS || RTA_PAYLOAD(attribute) < sizeof(unix_diag_vfs))
            continue;
        unix_diag_vfs vfs;
        memcpy(&vfs, RTA_DATA(attribute), sizeof(vfs));
        if (vfs.udiag_vfs_ino == static_cast<uint32_t>(st.st_ino) &&
            sameDevice(vfs.udiag_vfs_dev, st.st_dev))
            return true;
        errno = EEXIST;
        return false;
    }
#pragma GCC diagnostic pop
    // Not bound to a file (any more).
    errno = ENOENT;
    return false;
}

}  // namespace android
