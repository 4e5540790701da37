#define LOG_TAG "NBFunc"

#include "dualinstance/DualInstance.h"

#include <errno.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <log/log.h>

#include "dualinstance/WhiteList.h"
#include "dualinstance/internal/DualInstancePlan.h"
#include "internal/Eintr.h"

namespace {

using Action = DualInstancePlan::Action;
using Step = DualInstancePlan::Step;

using android::retryOnEintr;

bool exists(const std::string& path) {
    struct stat st;
    return retryOnEintr([&] { return stat(path.c_str(), &st); }) == 0;
}

int makeFolder(const std::string& path, mode_t mode) {
    return retryOnEintr([&] { return mkdir(path.c_str(), mode); });
}

int bind(const std::string& source, const std::string& target) {
    return retryOnEintr([&] { return mount(source.c_str(), target.c_str(), "", MS_BIND, ""); });
}

// The target of the link at path, however long; false when path is not a
// readable link. The buffer starts at 256 bytes and grows until the target
// fits with room to spare, so a target of 255 bytes is read whole at once.
bool readLinkTarget(const std::string& path, std::string* target) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length =
            retryOnEintr([&] { return readlink(path.c_str(), buffer.data(), buffer.size()); });
        if (length < 0) return false;
        if (static_cast<size_t>(length) < buffer.size()) {
            target->assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Carries out a plan's steps in order, with the device's log lines. Two
// outcomes reach later steps: whether the instance folder was made by this
// call (only then does it get its lib link), and whether the current
// storage folder could be made (if not, its clone is neither made nor
// mounted).
class StepRunner {
public:
    void run(const std::vector<Step>& steps, size_t from = 0) {
        for (size_t i = from; i < steps.size(); ++i) runStep(steps[i]);
    }

private:
    void runStep(const Step& step) {
        switch (step.action) {
            case Action::kMakeInstanceFolder:
                mInstanceMade = false;
                if (exists(step.path)) {
                    ALOGI(".1 is exist");
                } else if (makeFolder(step.path, step.mode) != 0) {
                    ALOGI("can not create .1 folder");
                } else {
                    mInstanceMade = true;
                    // As on the device, a failed owner change is not looked at.
                    (void)retryOnEintr(
                        [&] { return chown(step.path.c_str(), step.uid, step.gid); });
                }
                break;
            case Action::kLinkLib: {
                if (!mInstanceMade) break;
                std::string target;
                if (!readLinkTarget(step.source, &target)) break;
                int ret = retryOnEintr([&] { return symlink(target.c_str(), step.path.c_str()); });
                if (ret != 0)
                    ALOGW("link buf - [%s], ret - %d, error: %d", target.c_str(), ret, errno);
                break;
            }
            case Action::kBindData: {
                int ret = bind(step.source, step.path);
                if (ret != 0) ALOGW("mount - ret: %d error: %d", ret, errno);
                break;
            }
            case Action::kMakeTarget:
                mTargetMissing = false;
                ALOGI("clone %s,%s", step.path.c_str(), step.source.c_str());
                if (!exists(step.path)) {
                    int ret = makeFolder(step.path, step.mode);
                    if (ret != 0) {
                        ALOGI("can not create %s target. ret: %d error: %d", step.path.c_str(), ret,
                              errno);
                        mTargetMissing = true;
                    }
                }
                break;
            case Action::kMakeClone:
                if (mTargetMissing) break;
                if (exists(step.path)) {
                    ALOGI("dual %s is exist", step.path.c_str());
                } else {
                    int ret = makeFolder(step.path, step.mode);
                    if (ret != 0) {
                        ALOGI("can not create %s source. ret: %d error: %d", step.path.c_str(), ret,
                              errno);
                    }
                }
                break;
            case Action::kBindClone: {
                if (mTargetMissing) break;
                int ret = bind(step.source, step.path);
                if (ret != 0) ALOGW("mount - ret: %d error: %d.", ret, errno);
                break;
            }
        }
    }

    bool mInstanceMade = false;
    bool mTargetMissing = false;
};

}  // namespace

extern "C" void prepareDualInstance(int flags, const char* packageName, unsigned int uid,
                                    unsigned int gid) {
    ALOGI("prepare %d %s", flags, packageName != nullptr ? packageName : "(null)");
    if (flags <= 0 || packageName == nullptr) return;

    DualInstancePlan plan = DualInstancePlan::forPackage(packageName, uid, gid);
    if (plan.refused()) {
        ALOGE("dual instance of [%s] refused: %s", packageName, plan.refusal().c_str());
        return;
    }
    if (unshare(CLONE_NEWNS) != 0) return;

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
        ALOGE("storage folder clone refused: %s", plan.refusal().c_str());
        return;
    }
    StepRunner().run(plan.steps());
}
