#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProfileFile.h"
#include "dualinstance/internal/CloneProfile.h"
#include "dualinstance/internal/DualInstancePlan.h"
#include "support/logcapture/LogCapture.h"

using android::CloneProfile;
using android::DualInstancePlan;
using dualtest::ProfileFile;
using Action = DualInstancePlan::Action;

namespace {

std::vector<std::string> described(const DualInstancePlan& plan) {
    std::vector<std::string> lines;
    for (const DualInstancePlan::Step& step : plan.steps())
        lines.push_back(DualInstancePlan::describe(step));
    return lines;
}

// The storage folders a plan mounts over, in order.
std::vector<std::string> clonedFolders(const DualInstancePlan& plan) {
    std::vector<std::string> folders;
    for (const DualInstancePlan::Step& step : plan.steps()) {
        if (step.action == Action::kBindClone) folders.push_back(step.path);
    }
    return folders;
}

TEST(DualInstancePlan, DataStepsMakeTheInstanceFolderLinkLibAndBindIt) {
    DualInstancePlan plan = DualInstancePlan::forPackage("alpha.notes", 10123, 10124);
    ASSERT_FALSE(plan.refused()) << plan.refusal();
    EXPECT_EQ((std::vector<std::string>{
                  "make /data/data/alpha.notes/.1 (mode 0700, owner 10123:10124) if missing",
                  "link /data/data/alpha.notes/.1/lib to the target of "
                  "/data/data/alpha.notes/lib "
                  "when the folder was made now",
                  "bind /data/data/alpha.notes/.1 on /data/data/alpha.notes",
              }),
              described(plan));
}

TEST(DualInstancePlan, RefusesNamesThatLeaveTheDataFolderAndPathsThatDoNotFit) {
    const std::string fits(237, 'p');  // "/data/data/<237>/.1/lib" is 255 characters
    const std::string tooLong(238, 'p');
    struct Case {
        const char* name;
        const char* refusal;  // "" when accepted
    } cases[] = {
        {nullptr, "no package name"},
        {"", "the package name is empty"},
        {".", "the package name is ."},
        {"..", "the package name is .."},
        {"a/b", "the package name holds a /"},
        {"/", "the package name holds a /"},
        {"../../system", "the package name holds a /"},
        {"alpha.notes/", "the package name holds a /"},
        {"alpha\nnotes", "the package name holds a control byte"},
        {"alpha\tnotes", "the package name holds a control byte"},
        {"\x1b[2Jalpha", "the package name holds a control byte"},
        {"alpha\x7f", "the package name holds a control byte"},
        {"alpha\x1f", "the package name holds a control byte"},
        {"alpha \x80\xff~", ""},
        {tooLong.c_str(), ""},  // filled in below
        {fits.c_str(), ""},
        {"...", ""},
        {".1", ""},
        {"alpha.notes", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? std::string(c.name).substr(0, 40) : "(null)");
        DualInstancePlan plan = DualInstancePlan::forPackage(c.name, 1, 1);
        std::string refusal = c.refusal;
        if (c.name == tooLong.c_str()) {
            refusal = "the path /data/data/" + tooLong + "/.1/lib is longer than 255 characters";
        }
        EXPECT_EQ(refusal, plan.refusal());
        EXPECT_EQ(!refusal.empty(), plan.refused());
        EXPECT_EQ(refusal.empty() ? 3u : 0u, plan.steps().size());
        plan.addStorageClones(CloneProfile());
        EXPECT_EQ(refusal.empty() ? 3u : 0u, plan.steps().size()) << "no profile loaded";
    }
}

TEST(DualInstancePlan, AStorageFolderIsMadeCloneMadeAndBound) {
    DualInstancePlan plan = DualInstancePlan::forStorageFolder("/storage/emulated/0/DCIM");
    ASSERT_FALSE(plan.refused());
    EXPECT_EQ((std::vector<std::string>{
                  "make /storage/emulated/0/DCIM (mode 0700) if missing; skip this folder if "
                  "that fails",
                  "make /storage/emulated/0/DCIM_cloned (mode 0700) if missing",
                  "bind /storage/emulated/0/DCIM_cloned on /storage/emulated/0/DCIM",
              }),
              described(plan));

    const std::string fits(248, 's');  // its clone path is 255 characters
    EXPECT_FALSE(DualInstancePlan::forStorageFolder(fits.c_str()).refused());
    const std::string tooLong(249, 's');
    DualInstancePlan refused = DualInstancePlan::forStorageFolder(tooLong.c_str());
    EXPECT_EQ("the path " + tooLong + "_cloned is longer than 255 characters", refused.refusal());
    EXPECT_TRUE(refused.steps().empty());
    EXPECT_EQ("no folder path", DualInstancePlan::forStorageFolder(nullptr).refusal());
}

TEST(DualInstancePlan, TheProfileDecidesWhichStorageFoldersAreClonedAndInWhatOrder) {
    const std::vector<std::string> kAndroid = {
        "/storage/emulated/0/Android/data",
        "/storage/emulated/0/Android/obb",
        "/storage/emulated/0/Android/media",
    };
    auto then = [&](std::vector<std::string> folders) {
        folders.insert(folders.end(), kAndroid.begin(), kAndroid.end());
        return folders;
    };
    struct Case {
        const char* name;
        std::string profile;  // "-" for no profile loaded
        std::vector<std::string> folders;
    } cases[] = {
        {"listed folders in file order, then the Android ones",
         "alpha.notes Pictures\npackage-name alpha.notes\nbeta.reader Music\nalpha.notes "
         "DCIM\n",
         then({"/storage/emulated/0/Pictures", "/storage/emulated/0/DCIM"})},
        {"marked without folder lines gets no clone",
         "package-name alpha.notes\nbeta.reader Music\n",
         {}},
        {"folder lines without the mark get no clone",
         "alpha.notes DCIM\npackage-name beta.reader\n",
         {}},
        {"the mark is byte for byte", "package-name Alpha.notes\nalpha.notes DCIM\n", {}},
        {"an empty value clones the storage root", "package-name alpha.notes\nalpha.notes\n",
         then({"/storage/emulated/0/"})},
        {"a folder listed twice is cloned twice",
         "package-name alpha.notes\nalpha.notes DCIM\nalpha.notes DCIM\n",
         then({"/storage/emulated/0/DCIM", "/storage/emulated/0/DCIM"})},
        {"an empty profile", "", {}},
        {"no profile", "-", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ProfileFile> profile;
        if (c.profile != "-") profile = std::make_unique<ProfileFile>(c.profile);
        DualInstancePlan plan = DualInstancePlan::forPackage("alpha.notes", 10123, 10123);
        plan.addStorageClones(profile ? profile->profile() : CloneProfile());
        EXPECT_EQ(c.folders, clonedFolders(plan));
        ASSERT_EQ(3 + 3 * c.folders.size(), plan.steps().size());
        for (size_t i = 0; i < c.folders.size(); ++i) {
            const DualInstancePlan::Step* clone = &plan.steps()[3 + 3 * i];
            EXPECT_EQ(Action::kMakeTarget, clone[0].action);
            EXPECT_EQ(c.folders[i], clone[0].path);
            EXPECT_EQ(Action::kMakeClone, clone[1].action);
            EXPECT_EQ(c.folders[i] + "_cloned", clone[1].path);
            EXPECT_EQ(c.folders[i] + "_cloned", clone[2].source);
        }
    }
}

}  // namespace
