#define LOG_TAG "NBFunc"

#include "dualinstance/DualInstance.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <log/log.h>

#include "dualinstance/WhiteList.h"
#include "dualinstance/internal/CloneProfile.h"
#include "dualinstance/internal/DualInstancePlan.h"
#include "dualinstance/internal/FolderBind.h"
#include "dualinstance/internal/NoFollowPath.h"
#include "internal/Eintr.h"
#include "internal/LogEscape.h"

using android::CloneProfile;
using android::DualInstancePlan;
using android::escapeForLog;
using android::FolderBind;
using android::NoFollowPath;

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

// How many times a bind that landed elsewhere (its target renamed away
// meanwhile) is made again before the folder is given up.
constexpr int kBindAttempts = 3;

std::string shown(const std::string& text) { return escapeForLog(text); }

void refuseLink(const std::string& path) {
    ALOGE("refused %s: a symbolic link where a folder is expected", shown(path).c_str());
}

void refuseNotFolder(const std::string& path) {
    ALOGE("refused %s: not a folder", shown(path).c_str());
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
        kNotFolder,  // something else than a folder stands at its place or on the way
        kLink,       // a link is met on the way or at its place: refused
        kFailed,     // error holds the errno of the call that failed
    };
    Kind kind = kFailed;
    UniqueFd fd;
    int error = 0;
    bool onTheWay = false;  // kNotFolder: it stands at a folder above, not at this one
};

Folder notFolder(bool onTheWay) {
    Folder folder;
    folder.kind = Folder::kNotFolder;
    folder.error = ENOTDIR;
    folder.onTheWay = onTheWay;
    return folder;
}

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
    if (!parent.valid()) return errno == ENOTDIR ? notFolder(true) : failed(errno);
    if (error == ENOTDIR) return notFolder(false);
    if (!make) return failed(ENOENT);
    const char* name = path.last().c_str();
    if (retryOnEintr([&] { return mkdirat(parent.get(), name, mode); }) != 0 && errno != EEXIST) {
        return failed(errno);
    }
    folder.fd = NoFollowPath::openChild(parent.get(), path.last());
    if (!folder.fd.valid()) return errno == ENOTDIR ? notFolder(false) : failed(errno);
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
            case Folder::kNotFolder:
                if (found.onTheWay) {
                    ALOGI("can not create .1 folder");
                    return;
                }
                // The mount then fails and says so.
                ALOGI(".1 is exist");
                return;
            case Folder::kOpened:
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
        const std::string stagingPath = step.path.substr(0, step.path.size() - 2) + kStagingName;
        UniqueFd staging = NoFollowPath::openChild(mData.get(), kStagingName);
        if (!staging.valid()) {
            if (errno == ELOOP) {
                refuseLink(stagingPath);
                mInstanceRefused = true;
            } else if (errno == ENOTDIR) {
                refuseStaging(stagingPath);
            } else {
                ALOGI("can not create .1 folder");
            }
            return;
        }
        UniqueFd readable(retryOnEintr(
            [&] { return openat(staging.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (!readable.valid()) {
            ALOGI("can not create .1 folder");
            return;
        }
        // Whatever else stands at the staging name was not left by this
        // library (the app may put anything in its folder): it stays as it is.
        switch (stagingOrigin(readable.get(), step.uid, step.gid)) {
            case Origin::kThisLibrary:
                break;
            case Origin::kSomeoneElse:
                refuseStaging(stagingPath);
                return;
            case Origin::kUnknown:
                ALOGI("can not create .1 folder");
                return;
        }
        // Owner change on the folder just opened; a failure keeps the folder
        // from being published, so that the next run gives the owner again.
        if (retryOnEintr([&] { return fchown(readable.get(), step.uid, step.gid); }) != 0) {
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
        if (complete && publish() == 0) {
            mInstance = std::move(mStaging);
            return;
        }
        if (complete) ALOGI("can not create .1 folder");
        // Not mounted: the staging folder must stay empty so that the next
        // run can tell it as its own and finish it. The mount then looks for
        // ".1" as a folder made before would be found.
        mStaging.reset();
    }

    enum class Origin { kThisLibrary, kSomeoneElse, kUnknown };

    // Whether the staging folder (readable descriptor) is one this library
    // left: mode 0700, owned by this process (made, not yet given) or by the
    // instance's owner (given), and holding nothing but the lib link this
    // library makes there. kUnknown when it cannot be read.
    Origin stagingOrigin(int folder, uid_t uid, gid_t gid) const {
        struct stat st;
        if (fstat(folder, &st) != 0) return Origin::kUnknown;
        const bool owner = st.st_uid == geteuid() || (st.st_uid == uid && st.st_gid == gid);
        if ((st.st_mode & 07777) != DualInstancePlan::kFolderMode || !owner)
            return Origin::kSomeoneElse;
        UniqueFd listed(
            retryOnEintr([&] { return openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (!listed.valid()) return Origin::kUnknown;
        std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(listed.get()), closedir);
        if (!dir) return Origin::kUnknown;
        listed.release();
        // Stops at the first entry that is not the lib link, so a folder
        // full of entries costs no more than an empty one.
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(dir.get());
            if (entry == nullptr) return errno == 0 ? Origin::kThisLibrary : Origin::kUnknown;
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (name != kLibName) return Origin::kSomeoneElse;
            std::string made;
            std::string wanted;
            if (!readLinkTarget(folder, kLibName, &made) ||
                !readLinkTarget(mData.get(), kLibName, &wanted) || made != wanted) {
                return Origin::kSomeoneElse;
            }
        }
    }

    void refuseStaging(const std::string& path) {
        ALOGE("refused %s: not a staging folder this library left", shown(path).c_str());
        mInstanceRefused = true;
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

    // Binds the folder source onto the folder target, by their descriptors,
    // and makes sure the mount is where targetPath leads. A mount that went
    // elsewhere (the target was renamed meanwhile) is detached, and the bind
    // made again onto the target opened anew by its path, a few times at
    // most. The source stays the folder first opened: that one was checked.
    static void bind(UniqueFd source, const std::string& sourcePath, UniqueFd target,
                     const std::string& targetPath, const char* failure) {
        if (!folderFor(&source, sourcePath, failure)) return;
        NoFollowPath at;
        if (!parsed(targetPath, &at)) return;
        for (int attempt = 1;; ++attempt) {
            if (attempt == 1) {
                if (!folderFor(&target, targetPath, failure)) return;
            } else {
                target = at.open();
            }
            int error = 0;
            FolderBind::Result result = FolderBind::Result::kMisplaced;
            if (target.valid()) result = FolderBind::bind(source.get(), target.get(), at, &error);
            switch (result) {
                case FolderBind::Result::kPlaced:
                    return;
                case FolderBind::Result::kFailed:
                    ALOGW(failure, -1, error);
                    return;
                case FolderBind::Result::kStuck:
                    ALOGE("mount of %s on %s landed elsewhere and can not be detached, error: %d",
                          shown(sourcePath).c_str(), shown(targetPath).c_str(), error);
                    return;
                case FolderBind::Result::kMisplaced:
                    break;
            }
            // Tried again on the folder now at the path, while there is one.
            if (attempt == kBindAttempts || !target.valid()) {
                ALOGE("mount of %s on %s landed elsewhere; detached, nothing is mounted there",
                      shown(sourcePath).c_str(), shown(targetPath).c_str());
                return;
            }
            target.reset();
        }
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
            case Folder::kNotFolder:
                refuseNotFolder(step.path);
                return;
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
                ALOGI("dual %s is exist", shown(step.path).c_str());
                [[fallthrough]];
            case Folder::kMade:
                if (!madeHere(folder.fd.get(), step.path)) {
                    mCloneRefused = true;
                    break;
                }
                mClone = std::move(folder.fd);
                break;
            case Folder::kNotFolder:
                refuseNotFolder(step.path);
                mCloneRefused = true;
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

    // Whether the clone folder may be used as the second instance's own. The
    // library makes a clone as root or system with mode 0700; what it must
    // never use is a folder an app made or opened up, through which that app
    // could read or plant what the second instance keeps there: one that
    // others may read or write, or one an app's uid owns. Group bits and a
    // system owner are left alone, as storage file systems that report their
    // own owners and modes (a media group, 0771) show every folder so.
    // Anything refused is logged as an error and left as it is, and the
    // storage folder stays the shared one.
    static bool madeHere(int clone, const std::string& path) {
        struct stat st;
        if (fstat(clone, &st) != 0) {
            ALOGI("can not create %s source. ret: %d error: %d", shown(path).c_str(), -1, errno);
            return false;
        }
        constexpr uid_t kFirstAppId = 10000;  // app ids start here in every user
        constexpr uid_t kUidsPerUser = 100000;
        const bool appOwned = st.st_uid != geteuid() && st.st_uid % kUidsPerUser >= kFirstAppId;
        if (!appOwned && (st.st_mode & (S_IROTH | S_IWOTH)) == 0) return true;
        ALOGE("refused %s: a clone folder this library did not make (owner %u, mode %04o)",
              shown(path).c_str(), static_cast<unsigned>(st.st_uid),
              static_cast<unsigned>(st.st_mode & 07777));
        return false;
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
    plan.addStorageClones(CloneProfile(WHITELIST, WHITELIST_LEN));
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
