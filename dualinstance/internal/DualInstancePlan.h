// What preparing a second ("dual") instance of a package makes and mounts,
// worked out before anything is touched. prepareDualInstance() and
// cloneByFullPath() carry out these plans step by step; a tool can print
// the same plan for a package and a profile without touching anything.
//
// For package P (uid U, gid G) the steps are, in order:
//
//   make /data/data/P/.1 (0700, owner U:G) if missing
//   link /data/data/P/.1/lib to the target of /data/data/P/lib   (only when .1 was made now)
//   bind /data/data/P/.1 on /data/data/P
//
// and, when the clone profile marks P with "package-name" and lists
// at least one folder F for it, for each listed F in file order and then
// for Android/data, Android/obb and Android/media, with S the folder
// "/storage/emulated/0/F" and C its clone "S_cloned":
//
//   make S (0700) if missing      (the rest of this folder is skipped if that fails)
//   make C (0700) if missing
//   bind C on S
//
// The package name forms paths, so a name that would leave "/data/data/"
// (empty, ".", "..", or holding a '/') is refused, so is one holding a
// control byte (below 0x20, or 0x7f: no package has one, and it could forge
// log lines or hide in a listing), and so is any path that
// does not fit the 255 characters the device's path buffers hold; a cut
// path could name another folder. A refused plan has no steps.
//
// Not exported.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace android {

class CloneProfile;

class DualInstancePlan {
public:
    static constexpr size_t kMaxPath = 255;  // a 256-byte buffer with its terminator
    static constexpr mode_t kFolderMode = 0700;

    enum class Action {
        kMakeInstanceFolder,  // path, mode, uid, gid
        kLinkLib,             // path: the instance's link; source: the package's link
        kBindData,            // source on path
        kMakeTarget,          // path: the storage folder; source: its clone (named in the log)
        kMakeClone,           // path: the clone, mode
        kBindClone,           // source (the clone) on path (the storage folder)
    };

    struct Step {
        Action action;
        std::string path;
        std::string source;
        mode_t mode;
        uid_t uid;
        gid_t gid;
    };

    // The data-folder steps for a package; refused for an unsafe name.
    static DualInstancePlan forPackage(const char* packageName, uid_t uid, gid_t gid);
    // The steps that replace one storage folder by its clone; refused when
    // path is null or its clone path does not fit.
    static DualInstancePlan forStorageFolder(const char* path);

    // Appends the storage clones that a loaded clone profile gives the
    // package of a forPackage() plan; nothing when the plan is refused, the
    // profile is not loaded or holds no item, or the package is not marked.
    void addStorageClones(const CloneProfile& profile);

    bool refused() const { return !mRefusal.empty(); }
    // Why the plan was refused, "" when it was not.
    const std::string& refusal() const { return mRefusal; }
    const std::vector<Step>& steps() const { return mSteps; }

    // One line of English saying what a step does.
    static std::string describe(const Step& step);

private:
    // Adds the three steps of one storage folder; false when its clone path
    // does not fit.
    bool addClone(const std::string& folder);

    std::string mPackage;
    std::string mRefusal;
    std::vector<Step> mSteps;
};

}  // namespace android
