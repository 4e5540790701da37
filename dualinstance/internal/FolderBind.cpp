#include "dualinstance/internal/FolderBind.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "internal/Eintr.h"

namespace android {

namespace {

using android::retryOnEintr;

#ifndef OPEN_TREE_CLONE
#define OPEN_TREE_CLONE 1
#endif
#ifndef MOVE_MOUNT_F_EMPTY_PATH
#define MOVE_MOUNT_F_EMPTY_PATH 0x00000004
#endif
#ifndef MOVE_MOUNT_T_EMPTY_PATH
#define MOVE_MOUNT_T_EMPTY_PATH 0x00000040
#endif

std::string fdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Binds the folder source onto the folder target, both given by descriptor
// (plain bind, not recursive), so no name is looked up again. The new mount
// interface does this directly and leaves tree on the new mount; where the
// kernel lacks it, the descriptors' /proc/self/fd entries name exactly
// those folders. Where neither works (no new interface and no /proc), the
// bind fails and nothing is mounted.
int bindFolders(int source, int target, UniqueFd* tree) {
#if defined(SYS_open_tree) && defined(SYS_move_mount)
    tree->reset(static_cast<int>(retryOnEintr([&] {
        return syscall(SYS_open_tree, source, "", OPEN_TREE_CLONE | O_CLOEXEC | AT_EMPTY_PATH);
    })));
    if (tree->valid()) {
        return static_cast<int>(retryOnEintr([&] {
            return syscall(SYS_move_mount, tree->get(), "", target, "",
                           MOVE_MOUNT_F_EMPTY_PATH | MOVE_MOUNT_T_EMPTY_PATH);
        }));
    }
    if (errno != ENOSYS) return -1;
#else
    (void)tree;
#endif
    const std::string from = fdPath(source);
    const std::string onto = fdPath(target);
    return retryOnEintr([&] { return mount(from.c_str(), onto.c_str(), "", MS_BIND, ""); });
}

// The "mnt_id:" field of the descriptor's /proc/self/fdinfo entry; 0 when
// it cannot be read.
unsigned long long mountIdFromProc(int fd) {
    const std::string path = "/proc/self/fdinfo/" + std::to_string(fd);
    UniqueFd info(retryOnEintr([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!info.valid()) return 0;
    char text[1024];
    const ssize_t length = retryOnEintr([&] { return read(info.get(), text, sizeof(text) - 1); });
    if (length <= 0) return 0;
    text[length] = '\0';
    const char* field = strstr(text, "mnt_id:");
    if (field == nullptr) return 0;
    return strtoull(field + strlen("mnt_id:"), nullptr, 10);
}

bool sameFolder(int a, int b) {
    struct stat first;
    struct stat second;
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

unsigned long long FolderBind::mountId(int fd) {
#ifdef STATX_MNT_ID
    struct statx st;
    if (retryOnEintr([&] { return statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &st); }) == 0 &&
        (st.stx_mask & STATX_MNT_ID) != 0) {
        return st.stx_mnt_id;
    }
#endif
    return mountIdFromProc(fd);
}

FolderBind::Result FolderBind::bind(int source, int target, const NoFollowPath& at, int* error) {
    UniqueFd tree;
    if (bindFolders(source, target, &tree) != 0) {
        *error = errno;
        // A target removed meanwhile (another folder renamed over it) has
        // gone from the path as if moved away: nothing was mounted.
        struct stat st;
        if (fstat(target, &st) == 0 && st.st_nlink == 0) return Result::kMisplaced;
        return Result::kFailed;
    }

    UniqueFd reached = at.open();
    bool placed = false;
    if (reached.valid() && sameFolder(reached.get(), source)) {
        const unsigned long long id = mountId(reached.get());
        if (tree.valid()) {
            placed = id != 0 && id == mountId(tree.get());
        } else {
            const unsigned long long under = mountId(target);
            placed = id != 0 && under != 0 && id != under;
        }
    }
    if (placed) return Result::kPlaced;

    // The new mount is the topmost one on the target folder, wherever that
    // folder is now; its own descriptor names it when there is one.
    const std::string mounted = fdPath(tree.valid() ? tree.get() : target);
    if (retryOnEintr([&] { return umount2(mounted.c_str(), MNT_DETACH); }) != 0) {
        *error = errno;
        return Result::kStuck;
    }
    return Result::kMisplaced;
}

}  // namespace android
