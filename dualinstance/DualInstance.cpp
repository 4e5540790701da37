#define LOG_TAG "NBFunc"

#include "dualinstance/DualInstance.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <log/log.h>

#include "dualinstance/WhiteList.h"
#include "dualinstance/internal/DualInstancePlan.h"
#include "dualinstance/internal/NoFollowPath.h"
#include "internal/Eintr.h"
#include "internal/LogEscape.h"

namespace {

using Action = DualInstancePlan::Action;
using Step = DualInstancePlan::Step;
using UniqueFd = NoFollowPath::UniqueFd;

using android::retryOnEintr;

// The instance folder is made under this name, given its owner and its lib
// link, and only then renamed to ".1", so that a preparation cut short (the
// process killed, a call failing) never leaves a ".1" that later runs would
// take as finished; the next run picks the half-made folder up again.
constexpr const char* kStagingName = ".1.new";
constexpr const char* kLibName = "lib";

#ifndef OPEN_TREE_CLONE
#define OPEN_TREE_CLONE 1
#endif
#ifndef MOVE_MOUNT_F_EMPTY_PATH
#define MOVE_MOUNT_F_EMPTY_PATH 0x00000004
#endif
#ifndef MOVE_MOUNT_T_EMPTY_PATH
#define MOVE_MOUNT_T_EMPTY_PATH 0x00000040
#endif

std::string shown(const std::string& text) { return escapeForLog(text); }

void refuseLink(const std::string& path) {
    ALOGE("refused %s: a symbolic link where a folder is expected", shown(path).c_str());
}

// Binds the folder source onto the folder target, both given by descriptor
// (plain bind, not recursive), so no name is looked up again. The new mount
// interface does this directly; where the kernel lacks it, the descriptors'
// /proc/self/fd entries name exactly those folders. Where neither works
// (no new interface and no /proc), the bind fails and nothing is mounted.
int bindFolders(int source, int target) {
#if defined(SYS_open_tree) && defined(SYS_move_mount)
    UniqueFd tree(static_cast<int>(retryOnEintr([&] {
        return syscall(SYS_open_tree, source, "", OPEN_TREE_CLONE | O_CLOEXEC | AT_EMPTY_PATH);
    })));
    if (tree.valid()) {
        return static_cast<int>(retryOnEintr([&] {
            return syscall(SYS_move_mount, tree.get(), "", target, "",
                           MOVE_MOUNT_F_EMPTY_PATH | MOVE_MOUNT_T_EMPTY_PATH);
        }));
    }
    if (errno != ENOSYS) return -1;
#endif
    const std::string from = "/proc/self/fd/" + std::to_string(source);
    const std::string onto = "/proc/self/fd/" + std::to_string(target);
    return retryOnEintr([&] { return mount(from.c_str(), onto.c_str(), "", MS_BIND, ""); });
}

// The target of the link name in folder dir, however long; false when it is
// not a readable link (errno tells why). The buffer starts at 256 bytes and
// grows until the target fits with room to spare, so a target of 255 bytes
// is read whole at once.
bool readLinkTarget(int dir, const char* name, std::string* target) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length =
            retryOnEintr([&] { return readlinkat(dir, name, buffer.data(), buffer.size()); });
        if (length < 0) return false;
        if (static_cast<size_t>(length) < buffer.size()) {
            target->assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// What opening a folder, or making it when missing, came to.
struct Folder {
    enum Kind {
        kOpened,     // it was there: fd
        kMade,       // made now: fd
        kNotFolder,  // something else than a folder stands at its place
        kLink,       // a link is met on the way or at its place: refused
        kFailed,     // error holds the errno of the call that failed
    };
    Kind kind = kFailed;
    UniqueFd fd;
    int error = 0;
};

Folder failed(int error) {
    Folder folder;
    folder.kind = error == ELOOP ? Folder::kLink : Folder::kFailed;
    folder.error = error;
    return folder;
}

// Opens path's folder, or makes it (mode) in its parent's descriptor when
// it is missing and make is set.
Folder openOrMake(const NoFollowPath& path, mode_t mode, bool make) {
    Folder folder;
    folder.fd = path.open();
    if (folder.fd.valid()) {
        folder.kind = Folder::kOpened;
        return folder;
    }
    const int error = errno;
    if ((error != ENOENT && error != ENOTDIR) || path.depth() == 0) return failed(error);
    UniqueFd parent = path.open(path.depth() - 1);
    if (!parent.valid()) return failed(errno);
    if (error == ENOTDIR) {
        folder.kind = Folder::kNotFolder;
        folder.error = ENOTDIR;
        return folder;
    }
    if (!make) return failed(ENOENT);
    const char* name = path.last().c_str();
    if (retryOnEintr([&] { return mkdirat(parent.get(), name, mode); }) != 0 && errno != EEXIST) {
        return failed(errno);
    }
    folder.fd = NoFollowPath::openChild(parent.get(), path.last());
    if (!folder.fd.valid()) return failed(errno);
    folder.kind = Folder::kMade;
    return folder;
}

// Parses a planned path; a path the walk refuses is logged once.
bool parsed(const std::string& text, NoFollowPath* path) {
    std::string why;
    if (NoFollowPath::parse(text, path, &why)) return true;
    ALOGE("refused %s: %s", shown(text).c_str(), shown(why).c_str());
    return false;
}

// Carries out a plan's steps in order, with the device's log lines, on
// descriptors. A step whose folder is refused (a link where a folder is
// expected) is skipped together with the steps that depend on it; the rest
// goes on.
class StepRunner {
public:
    void run(const std::vector<Step>& steps, size_t from = 0) {
        for (size_t i = from; i < steps.size(); ++i) runStep(steps[i]);
    }

private:
    void runStep(const Step& step) {
        switch (step.action) {
            case Action::kMakeInstanceFolder:
                makeInstanceFolder(step);
                break;
            case Action::kLinkLib:
                linkLibAndPublish();
                break;
            case Action::kBindData:
                if (mInstanceRefused) break;
                bind(std::move(mInstance), step.source, std::move(mData), step.path,
                     "mount - ret: %d error: %d");
                break;
            case Action::kMakeTarget:
                makeTarget(step);
                break;
            case Action::kMakeClone:
                makeClone(step);
                break;
            case Action::kBindClone:
                if (mTargetSkipped || mCloneRefused) break;
                bind(std::move(mClone), step.source, std::move(mTarget), step.path,
                     "mount - ret: %d error: %d.");
                break;
        }
    }

    void makeInstanceFolder(const Step& step) {
        mInstance.reset();
        mStaging.reset();
        mData.reset();
        mInstanceRefused = false;
        mOwned = false;
        NoFollowPath instance;
        if (!parsed(step.path, &instance)) {
            mInstanceRefused = true;
            return;
        }
        Folder found = openOrMake(instance, step.mode, false);
        switch (found.kind) {
            case Folder::kOpened:
            case Folder::kNotFolder:  // the mount then fails and says so
                ALOGI(".1 is exist");
                mInstance = std::move(found.fd);
                return;
            case Folder::kLink:
                refuseLink(step.path);
                mInstanceRefused = true;
                return;
            case Folder::kMade:
                return;
            case Folder::kFailed:
                if (found.error == ENOENT) break;
                ALOGI("can not create .1 folder");
                return;
        }

        // Missing: make it under the staging name in the data folder.
        mData = instance.open(instance.depth() - 1);
        if (!mData.valid()) {
            if (errno == ELOOP) {
                refuseLink(step.path);
                mInstanceRefused = true;
            } else {
                ALOGI("can not create .1 folder");
            }
            return;
        }
        if (retryOnEintr([&] { return mkdirat(mData.get(), kStagingName, step.mode); }) != 0 &&
            errno != EEXIST) {
            ALOGI("can not create .1 folder");
            return;
        }
        UniqueFd staging = NoFollowPath::openChild(mData.get(), kStagingName);
        if (!staging.valid()) {
            if (errno == ELOOP) {
                refuseLink(step.path.substr(0, step.path.size() - 2) + kStagingName);
                mInstanceRefused = true;
            } else {
                ALOGI("can not create .1 folder");
            }
            return;
        }
        // Owner change on the folder just opened; a failure keeps the folder
        // from being published, so that the next run gives the owner again.
        UniqueFd readable(retryOnEintr(
            [&] { return openat(staging.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (!readable.valid() ||
            retryOnEintr([&] { return fchown(readable.get(), step.uid, step.gid); }) != 0) {
            ALOGW("can not give .1 to %u:%u, error: %d", step.uid, step.gid, errno);
        } else {
            mOwned = true;
        }
        mStaging = std::move(staging);
    }

    // Gives a staging folder the lib link and publishes it as ".1" once it is
    // complete: owned, and linked or with nothing to link to.
    void linkLibAndPublish() {
        if (!mStaging.valid()) return;
        bool complete = mOwned;
        std::string target;
        if (!readLinkTarget(mData.get(), kLibName, &target)) {
            // No lib entry, or one that is no link: nothing to link to.
            if (errno != ENOENT && errno != EINVAL) {
                ALOGW("can not read the lib link, error: %d", errno);
                complete = false;
            }
        } else {
            int ret =
                retryOnEintr([&] { return symlinkat(target.c_str(), mStaging.get(), kLibName); });
            if (ret != 0 && errno != EEXIST) {
                ALOGW("link buf - [%s], ret - %d, error: %d", shown(target).c_str(), ret, errno);
                complete = false;
            }
        }
        // The one step by name: it moves a name inside the app's own folder
        // and follows nothing.
        if (complete && publish() != 0) ALOGI("can not create .1 folder");
        // Mounted even when not published: this run's data then lands in the
        // folder that the next run finishes and publishes.
        mInstance = std::move(mStaging);
    }

    // The folder at text: fd when an earlier step holds it, else opened now.
    // False when it cannot be had; a link is refused, another failure logged
    // as the mount's (as it would have failed).
    static bool folderFor(UniqueFd* fd, const std::string& text, const char* failure) {
        if (fd->valid()) return true;
        NoFollowPath path;
        if (!parsed(text, &path)) return false;
        *fd = path.open();
        if (fd->valid()) return true;
        if (errno == ELOOP) {
            refuseLink(text);
        } else {
            ALOGW(failure, -1, errno);
        }
        return false;
    }

    // Renames the staging folder to ".1". Where the file system cannot
    // refuse to replace, a plain rename still cannot replace a folder with
    // content or anything that is not a folder.
    int publish() {
        int ret = retryOnEintr([&] {
            return renameat2(mData.get(), kStagingName, mData.get(), ".1", RENAME_NOREPLACE);
        });
        if (ret != 0 && (errno == EINVAL || errno == ENOSYS)) {
            ret = retryOnEintr(
                [&] { return renameat(mData.get(), kStagingName, mData.get(), ".1"); });
        }
        return ret;
    }

    // Binds the folder source onto the folder target, by their descriptors.
    static void bind(UniqueFd source, const std::string& sourcePath, UniqueFd target,
                     const std::string& targetPath, const char* failure) {
        if (!folderFor(&source, sourcePath, failure)) return;
        if (!folderFor(&target, targetPath, failure)) return;
        int ret = bindFolders(source.get(), target.get());
        if (ret != 0) ALOGW(failure, ret, errno);
    }

    void makeTarget(const Step& step) {
        mTarget.reset();
        mClone.reset();
        mTargetSkipped = true;
        mCloneRefused = false;
        ALOGI("clone %s,%s", shown(step.path).c_str(), shown(step.source).c_str());
        NoFollowPath target;
        if (!parsed(step.path, &target)) return;
        Folder folder = openOrMake(target, step.mode, true);
        switch (folder.kind) {
            case Folder::kOpened:
            case Folder::kMade:
                mTarget = std::move(folder.fd);
                break;
            case Folder::kNotFolder:  // the mount then fails and says so
                break;
            case Folder::kLink:
                refuseLink(step.path);
                return;
            case Folder::kFailed:
                ALOGI("can not create %s target. ret: %d error: %d", shown(step.path).c_str(), -1,
                      folder.error);
                return;
        }
        mTargetSkipped = false;
    }

    void makeClone(const Step& step) {
        if (mTargetSkipped) return;
        NoFollowPath clone;
        if (!parsed(step.path, &clone)) {
            mCloneRefused = true;
            return;
        }
        Folder folder = openOrMake(clone, step.mode, true);
        switch (folder.kind) {
            case Folder::kOpened:
            case Folder::kNotFolder:
                ALOGI("dual %s is exist", shown(step.path).c_str());
                mClone = std::move(folder.fd);
                break;
            case Folder::kMade:
                mClone = std::move(folder.fd);
                break;
            case Folder::kLink:
                refuseLink(step.path);
                mCloneRefused = true;
                break;
            case Folder::kFailed:
                ALOGI("can not create %s source. ret: %d error: %d", shown(step.path).c_str(), -1,
                      folder.error);
                break;
        }
    }

    // Instance data folder.
    UniqueFd mData;      // "/data/data/P", when the instance folder is being made
    UniqueFd mStaging;   // the half-made instance folder, until published
    UniqueFd mInstance;  // the instance folder to mount
    bool mOwned = false;
    bool mInstanceRefused = false;
    // Current storage folder.
    UniqueFd mTarget;
    UniqueFd mClone;
    bool mTargetSkipped = false;
    bool mCloneRefused = false;
};
}  // namespace

extern "C" void prepareDualInstance(int flags, const char* packageName, unsigned int uid,
                                    unsigned int gid) {
    ALOGI("prepare %d %s", flags,
          packageName != nullptr ? escapeForLog(packageName).c_str() : "(null)");
    if (flags <= 0 || packageName == nullptr) return;

    DualInstancePlan plan = DualInstancePlan::forPackage(packageName, uid, gid);
    if (plan.refused()) {
        ALOGE("dual instance of [%s] refused: %s", escapeForLog(packageName).c_str(),
              escapeForLog(plan.refusal()).c_str());
        return;
    }
    if (unshare(CLONE_NEWNS) != 0) return;
    // Mounts made here must stay in this process's namespace: where the
    // caller's mounts propagate (shared), the copies would too. Made slave,
    // they still receive the caller's later mounts but send none back.
    if (retryOnEintr([] { return mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr); }) !=
        0) {
        ALOGE("can not make the mounts of the new namespace slave, error: %d; nothing is mounted",
              errno);
        return;
    }

    StepRunner runner;
    runner.run(plan.steps());
    const size_t storageFrom = plan.steps().size();

    WhiteList whiteList;
    whiteList.initWhiteList();
    plan.addStorageClones();
    runner.run(plan.steps(), storageFrom);
    whiteList.destroyWhiteList();
}

void cloneByFullPath(const char* path, unsigned int /*uid*/, unsigned int /*gid*/) {
    DualInstancePlan plan = DualInstancePlan::forStorageFolder(path);
    if (plan.refused()) {
        ALOGE("storage folder clone refused: %s", escapeForLog(plan.refusal()).c_str());
        return;
    }
    StepRunner().run(plan.steps());
}
