// Which file a bound local socket made, asked of the kernel rather than
// found by name: a name in a folder others write may be swapped at any
// moment for another file, even for a hard link of another daemon's socket.
#pragma once

#include <sys/stat.h>

namespace android {

// Whether st describes the file that the bound local socket fd made. The
// kernel's socket diagnostics (NETLINK_SOCK_DIAG with UDIAG_SHOW_VFS, Linux
// 3.3) name that file's device and inode; they need no privilege. False
// with errno from the failing step when the kernel cannot tell (the
// diagnostics missing: EPROTONOSUPPORT or ENOENT), and false with errno
// EEXIST when it tells of another file.
bool isBoundFile(int fd, const struct stat& st);

}  // namespace android
