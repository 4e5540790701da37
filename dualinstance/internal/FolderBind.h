// One bind mount of the dual-instance preparation, by descriptors, and the
// check that it landed where it was meant to.
//
// Others may rename the folders the preparation works on (apps write the
// shared storage; the app owns its data folder), and a mount made on a
// descriptor goes wherever that folder is now. So after each bind the
// target's path is opened again without following links, and the mount is
// in place only when that path now reaches the new mount and shows the
// source folder. A mount found elsewhere is detached again through its own
// descriptor, so nothing stays mounted where it was not meant to be.
//
//   int error = 0;
//   FolderBind::Result result = FolderBind::bind(source.get(), target.get(), path, &error);
//
// The new mount is told by its mount id (statx, or /proc/self/fdinfo on
// older kernels). Where the new mount interface made it, its id is known
// exactly; where the bind went through /proc/self/fd, the path must reach
// the source folder on a mount other than the one the target was on.
//
// Not exported.
#pragma once

#include "dualinstance/internal/NoFollowPath.h"

namespace android {

class FolderBind {
public:
    enum class Result {
        kPlaced,     // mounted, and the path reaches the new mount
        kFailed,     // the bind itself failed: error holds its errno
        kMisplaced,  // mounted elsewhere and detached again, or the target was removed
        kStuck,      // mounted elsewhere and could not be detached: error holds why
    };

    // Binds the folder source onto the folder target (plain bind, not
    // recursive) and checks the result against at, the target's path.
    static Result bind(int source, int target, const NoFollowPath& at, int* error);

    // The id of the mount fd lies on; 0 when it cannot be told.
    static unsigned long long mountId(int fd);
};

}  // namespace android
