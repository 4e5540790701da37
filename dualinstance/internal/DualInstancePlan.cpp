#include "dualinstance/internal/DualInstancePlan.h"

#include <stdio.h>
#include <string.h>

#include <utils/Vector.h>

#include "dualinstance/internal/CloneProfile.h"
#include "internal/LogEscape.h"

namespace android {

namespace {

constexpr const char* kDataRoot = "/data/data/";
constexpr const char* kStorageRoot = "/storage/emulated/0/";
constexpr const char* kCloneSuffix = "_cloned";
// The shared-storage folders every cloning package gets after its own.
constexpr const char* kAndroidFolders[] = {
    "/storage/emulated/0/Android/data",
    "/storage/emulated/0/Android/obb",
    "/storage/emulated/0/Android/media",
};

std::string tooLong(const std::string& path) {
    return "the path " + path + " is longer than " + std::to_string(DualInstancePlan::kMaxPath) +
           " characters";
}

std::string octal(mode_t mode) {
    char text[16];
    snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode));
    return text;
}

}  // namespace

DualInstancePlan DualInstancePlan::forPackage(const char* packageName, uid_t uid, gid_t gid) {
    DualInstancePlan plan;
    if (packageName == nullptr) {
        plan.mRefusal = "no package name";
        return plan;
    }
    const std::string name(packageName);
    if (name.empty()) {
        plan.mRefusal = "the package name is empty";
    } else if (name == "." || name == "..") {
        plan.mRefusal = "the package name is " + name;
    } else if (name.find('/') != std::string::npos) {
        plan.mRefusal = "the package name holds a /";
    } else if (holdsControlByte(name)) {
        plan.mRefusal = "the package name holds a control byte";
    }
    if (plan.refused()) return plan;

    const std::string data = kDataRoot + name;
    const std::string instance = data + "/.1";
    const std::string lib = data + "/lib";
    const std::string instanceLib = instance + "/lib";
    for (const std::string* path : {&data, &instance, &lib, &instanceLib}) {
        if (path->size() > kMaxPath) {
            plan.mRefusal = tooLong(*path);
            return plan;
        }
    }

    plan.mPackage = name;
    plan.mSteps.push_back({Action::kMakeInstanceFolder, instance, "", kFolderMode, uid, gid});
    plan.mSteps.push_back({Action::kLinkLib, instanceLib, lib, 0, 0, 0});
    plan.mSteps.push_back({Action::kBindData, data, instance, 0, 0, 0});
    return plan;
}

DualInstancePlan DualInstancePlan::forStorageFolder(const char* path) {
    DualInstancePlan plan;
    if (path == nullptr) {
        plan.mRefusal = "no folder path";
    } else if (!plan.addClone(path)) {
        plan.mRefusal = tooLong(path + std::string(kCloneSuffix));
    }
    return plan;
}

void DualInstancePlan::addStorageClones(const CloneProfile& profile) {
    if (refused() || !profile.loaded() || profile.size() <= 0) return;
    if (!profile.holds("package-name", mPackage.c_str())) return;

    android::Vector<char*> folders;
    profile.collect(mPackage.c_str(), folders);
    if (folders.isEmpty()) return;
    // Profile words hold at most 126 characters, so every storage path and
    // its clone path fit; addClone() cannot refuse here.
    for (char* folder : folders) addClone(kStorageRoot + std::string(folder));
    for (const char* folder : kAndroidFolders) addClone(folder);
}

bool DualInstancePlan::addClone(const std::string& folder) {
    const std::string clone = folder + kCloneSuffix;
    if (clone.size() > kMaxPath) return false;
    mSteps.push_back({Action::kMakeTarget, folder, clone, kFolderMode, 0, 0});
    mSteps.push_back({Action::kMakeClone, clone, "", kFolderMode, 0, 0});
    mSteps.push_back({Action::kBindClone, folder, clone, 0, 0, 0});
    return true;
}

std::string DualInstancePlan::describe(const Step& step) {
    switch (step.action) {
        case Action::kMakeInstanceFolder:
            return "make " + step.path + " (mode " + octal(step.mode) + ", owner " +
                   std::to_string(step.uid) + ":" + std::to_string(step.gid) + ") if missing";
        case Action::kLinkLib:
            return "link " + step.path + " to the target of " + step.source +
                   " when the folder was made now";
        case Action::kBindData:
            return "bind " + step.source + " on " + step.path;
        case Action::kMakeTarget:
            return "make " + step.path + " (mode " + octal(step.mode) +
                   ") if missing; skip this folder if that fails";
        case Action::kMakeClone:
            return "make " + step.path + " (mode " + octal(step.mode) + ") if missing";
        case Action::kBindClone:
            return "bind " + step.source + " on " + step.path;
    }
    return "";
}

}  // namespace android
