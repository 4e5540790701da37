// A folder path of the dual-instance preparation, opened without following
// any symbolic link below the root it starts from.
//
// The preparation runs as root in folders that others write: the app owns
// "/data/data/<package>" and apps write the shared storage. A name there can
// be swapped for a link at any moment, so nothing is done by name: every
// folder is opened to a descriptor, link by link refused, and the steps that
// make, own, link or mount work on those descriptors. The roots themselves,
// "/data/data" and "/storage/emulated/0", are opened as they are: the system
// owns them, and on a device "/data/data" is itself a link. A path below
// neither root is walked from "/" with no link followed at all.
//
//   NoFollowPath path;
//   std::string why;
//   if (!NoFollowPath::parse("/storage/emulated/0/DCIM", &path, &why)) refuse(why);
//   UniqueFd folder = path.open();         // -1 and ELOOP when a link is met
//   UniqueFd parent = path.open(path.depth() - 1);
//
// Each component is opened with openat2 and RESOLVE_NO_SYMLINKS where the
// kernel has it; elsewhere one component at a time with O_PATH | O_NOFOLLOW,
// each checked to be a folder before the next is opened from it. Both give
// the same answers: the descriptor of a folder (O_PATH), or -1 with errno
// ELOOP when a link was met, ENOTDIR when something else than a folder
// stands where a folder is expected, or the error of the open that failed.
//
// Not exported.
#pragma once

#include <string>
#include <vector>

#include "internal/UniqueFd.h"

namespace android {

class NoFollowPath {
public:
    using UniqueFd = android::UniqueFd;

    // Splits an absolute path into its root and the components below it;
    // empty and "." components are skipped. A relative path or a ".."
    // component (which could climb out of the root) is refused, with why.
    static bool parse(const std::string& path, NoFollowPath* out, std::string* why);

    const std::string& text() const { return mText; }
    const std::string& root() const { return mRoot; }
    size_t depth() const { return mParts.size(); }
    // The last component; "" for the root itself.
    const std::string& last() const;

    // Opens the root and the first count components below it (0: the root).
    UniqueFd open(size_t count) const;
    UniqueFd open() const { return open(depth()); }

    // Opens the entry name of the folder dirFd without following it.
    static UniqueFd openChild(int dirFd, const std::string& name);

private:
    std::string mText;
    std::string mRoot;
    std::vector<std::string> mParts;
};

}  // namespace android
