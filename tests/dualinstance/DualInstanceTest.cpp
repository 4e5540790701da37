// prepareDualInstance() and cloneByFullPath() on the real kernel, in the
// device sandbox (DeviceSandbox.h): what is made, linked and mounted, and
// the log lines.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceSandbox.h"
#include "dualinstance/DualInstance.h"
#include "dualinstance/WhiteList.h"

using namespace dualtest;

namespace {

class DualInstanceInNamespace : public ::testing::Test {
protected:
    void SetUp() override { NBTEST_REQUIRE_SANDBOX(); }
};

TEST_F(DualInstanceInNamespace, PreparesTheInstanceDataAndTheProfilesClonesInOrder) {
    Device device;
    device.package();
    device.profile(
        "// dual instances\n"
        "package-name alpha.notes\n"
        "alpha.notes DCIM\n"
        "beta.reader Music\n"
        "alpha.notes Pictures\n");
    device.box.writeFile(kStorage + "/DCIM/photo", "p");
    device.box.makeDir(kStorage + "/Music");
    device.box.makeDir(kStorage + "/Android/data");
    device.box.makeDir(kStorage + "/Android/obb");  // Android/media is missing

    CallRecord run = device.prepare(1, kPackage.c_str(), kUid, kGid, nullptr, [] {
        // The profile is freed within the call: the table is process-wide
        // and the host may load it itself.
        if (WHITELIST != nullptr || WHITELIST_LEN != 0)
            return std::string("the clone profile is still loaded");
        // Inside the namespace the instance sees its own data and folders.
        struct stat st;
        if (stat((kData + "/first-instance").c_str(), &st) == 0)
            return std::string("first instance's data visible");
        char target[512] = {};
        if (readlink((kData + "/lib").c_str(), target, sizeof(target) - 1) < 0)
            return errnoText("reading lib");
        if (kLibTarget != target) return "lib link reads " + std::string(target);
        if (stat((kStorage + "/DCIM/photo").c_str(), &st) == 0)
            return std::string("original DCIM visible");
        if (!writeText(kData + "/written", "w") || !writeText(kStorage + "/DCIM/new", "n")) {
            return std::string("writing into the instance failed");
        }
        return std::string();
    });
    ASSERT_EQ("", run.failure);

    EXPECT_EQ((std::vector<LogLine>{
                  info("prepare 1 alpha.notes"),
                  cloneLine(kStorage + "/DCIM"),
                  cloneLine(kStorage + "/Pictures"),
                  cloneLine(kStorage + "/Android/data"),
                  cloneLine(kStorage + "/Android/obb"),
                  cloneLine(kStorage + "/Android/media"),
              }),
              run.log);
    EXPECT_EQ((std::vector<std::string>{
                  kDataMount,
                  cloneMount(kStorage + "/DCIM"),
                  cloneMount(kStorage + "/Pictures"),
                  cloneMount(kStorage + "/Android/data"),
                  cloneMount(kStorage + "/Android/obb"),
                  cloneMount(kStorage + "/Android/media"),
              }),
              run.mounts);

    // On disk: the instance folder with its owner, lib link and the file
    // written through "/data/data/alpha.notes".
    struct stat instance = device.info(kData + "/.1");
    EXPECT_TRUE(S_ISDIR(instance.st_mode));
    EXPECT_EQ(0700u, permissions(instance));
    EXPECT_EQ(kUid, instance.st_uid);
    EXPECT_EQ(kGid, instance.st_gid);
    EXPECT_EQ(kLibTarget, device.linkTarget(kData + "/.1/lib"));
    EXPECT_TRUE(device.exists(kData + "/.1/written"));
    EXPECT_FALSE(device.exists(kData + "/written"));
    EXPECT_TRUE(device.exists(kStorage + "/DCIM_cloned/new"));
    EXPECT_FALSE(device.exists(kStorage + "/DCIM/new"));

    // Missing storage folders and every clone were made with mode 0700 and
    // no owner change; the other package's folder was left alone.
    for (const std::string& folder :
         {kStorage + "/DCIM_cloned", kStorage + "/Pictures", kStorage + "/Pictures_cloned",
          kStorage + "/Android/data_cloned", kStorage + "/Android/obb_cloned",
          kStorage + "/Android/media", kStorage + "/Android/media_cloned"}) {
        SCOPED_TRACE(folder);
        struct stat st = device.info(folder);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(0700u, permissions(st));
        EXPECT_EQ(0u, st.st_uid);
    }
    EXPECT_FALSE(device.exists(kStorage + "/Music_cloned"));
}

TEST_F(DualInstanceInNamespace, ALaterPreparationFindsEverythingInPlaceAndMountsAgain) {
    Device device;
    device.package();
    device.androidFolders();
    device.profile("package-name alpha.notes\nalpha.notes DCIM\n");
    CallRecord first = device.prepare(1, kPackage.c_str(), kUid, kGid, nullptr, [] {
        return writeText(kData + "/written", "w") ? "" : std::string("write failed");
    });
    ASSERT_EQ("", first.failure);

    CallRecord second = device.prepare(7, kPackage.c_str(), 20000, 20000, nullptr, [] {
        struct stat st;
        return stat((kData + "/written").c_str(), &st) == 0 ? std::string()
                                                            : "the first run's data is not there";
    });
    ASSERT_EQ("", second.failure);
    std::vector<LogLine> expected = {info("prepare 7 alpha.notes"), info(".1 is exist")};
    for (const std::string& folder : {kStorage + "/DCIM", kStorage + "/Android/data",
                                      kStorage + "/Android/obb", kStorage + "/Android/media"}) {
        expected.push_back(cloneLine(folder));
        expected.push_back(info("dual " + folder + "_cloned is exist"));
    }
    EXPECT_EQ(expected, second.log);
    EXPECT_EQ(first.mounts, second.mounts);
    EXPECT_EQ(5u, second.mounts.size());  // the data folder, DCIM and the three Android folders
    EXPECT_EQ(kUid, device.info(kData + "/.1").st_uid)
        << "the owner is only set on a folder made now";
    EXPECT_EQ(kLibTarget, device.linkTarget(kData + "/.1/lib"));
}

TEST_F(DualInstanceInNamespace, AnInstanceFolderMadeBeforeKeepsOwnerAndContentAndGetsNoLibLink) {
    Device device;
    device.package();
    device.box.makeDir(kData + "/.1", 0750);
    device.box.writeFile(kData + "/.1/kept", "k");
    CallRecord run = device.prepare(1, kPackage.c_str(), kUid, kGid, nullptr, [] {
        struct stat st;
        return stat((kData + "/kept").c_str(), &st) == 0 ? std::string()
                                                         : "the folder's content is not mounted";
    });
    ASSERT_EQ("", run.failure);
    EXPECT_EQ((std::vector<LogLine>{info("prepare 1 alpha.notes"), info(".1 is exist"),
                                    error("clone profile not exist")}),
              run.log);
    EXPECT_EQ(std::vector<std::string>{kDataMount}, run.mounts);
    struct stat instance = device.info(kData + "/.1");
    EXPECT_EQ(0u, instance.st_uid);
    EXPECT_EQ(0750u, permissions(instance));
    EXPECT_FALSE(device.exists(kData + "/.1/lib"));
}

TEST_F(DualInstanceInNamespace, TheProfileDecidesWhichStorageFoldersAreCloned) {
    struct Case {
        const char* name;
        std::string profile;       // "-": no profile file
        bool android;              // whether Android/data, obb and media exist
        std::vector<LogLine> log;  // after the prepare line
        std::vector<std::string> mounts;
    } cases[] = {
        {"marked without folder lines",
         "package-name alpha.notes\nbeta.reader DCIM\n",
         true,
         {},
         {kDataMount}},
        {"folder lines without the mark",
         "package-name beta.reader\nalpha.notes DCIM\n",
         true,
         {},
         {kDataMount}},
        {"no profile", "-", true, {error("clone profile not exist")}, {kDataMount}},
        {"an empty value clones the storage root itself",
         "package-name alpha.notes\nalpha.notes\n",
         true,
         // The Android folders are then looked for inside the clone.
         {cloneLine(kStorage + "/"), cloneLine(kStorage + "/Android/data"),
          info("can not create " + kStorage + "/Android/data target. ret: -1 error: 2"),
          cloneLine(kStorage + "/Android/obb"),
          info("can not create " + kStorage + "/Android/obb target. ret: -1 error: 2"),
          cloneLine(kStorage + "/Android/media"),
          info("can not create " + kStorage + "/Android/media target. ret: -1 error: 2")},
         {kDataMount, mountOf(kStorage + "/_cloned", kStorage)}},
        {"a folder listed twice is mounted twice",
         "package-name alpha.notes\nalpha.notes DCIM\nalpha.notes DCIM\n",
         true,
         {cloneLine(kStorage + "/DCIM"), cloneLine(kStorage + "/DCIM"),
          info("dual " + kStorage + "/DCIM_cloned is exist"), cloneLine(kStorage + "/Android/data"),
          cloneLine(kStorage + "/Android/obb"), cloneLine(kStorage + "/Android/media")},
         {kDataMount, cloneMount(kStorage + "/DCIM"), cloneMount(kStorage + "/DCIM"),
          cloneMount(kStorage + "/Android/data"), cloneMount(kStorage + "/Android/obb"),
          cloneMount(kStorage + "/Android/media")}},
        {"a folder that cannot be made is skipped",
         "package-name alpha.notes\nalpha.notes DCIM\n",
         false,
         {cloneLine(kStorage + "/DCIM"), cloneLine(kStorage + "/Android/data"),
          info("can not create " + kStorage + "/Android/data target. ret: -1 error: 2"),
          cloneLine(kStorage + "/Android/obb"),
          info("can not create " + kStorage + "/Android/obb target. ret: -1 error: 2"),
          cloneLine(kStorage + "/Android/media"),
          info("can not create " + kStorage + "/Android/media target. ret: -1 error: 2")},
         {kDataMount, cloneMount(kStorage + "/DCIM")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device device;
        device.package();
        if (c.android) device.androidFolders();
        if (c.profile != "-") device.profile(c.profile);
        CallRecord run = device.prepare(1, kPackage.c_str());
        ASSERT_EQ("", run.failure);
        std::vector<LogLine> log = {info("prepare 1 alpha.notes")};
        log.insert(log.end(), c.log.begin(), c.log.end());
        EXPECT_EQ(log, run.log);
        EXPECT_EQ(c.mounts, run.mounts);
    }
}

TEST_F(DualInstanceInNamespace, FoldersThatCannotBeMadeAreLoggedAndTheirMountsStillTried) {
    Device device;
    device.package();
    device.box.makeDir(kStorage + "/DCIM");
    device.box.makeDir(kStorage + "/Android/data");
    device.profile("package-name alpha.notes\nalpha.notes DCIM\n");
    // Read-only data and storage: the instance folder and the clones cannot
    // be made; the mounts are tried and fail for want of a source.
    CallRecord run = device.prepare(1, kPackage.c_str(), kUid, kGid, [] {
        std::string failure = makeReadOnly("/data/data");
        return failure.empty() ? makeReadOnly(kStorage) : failure;
    });
    ASSERT_EQ("", run.failure);
    EXPECT_EQ(
        (std::vector<LogLine>{
            info("prepare 1 alpha.notes"),
            info("can not create .1 folder"),
            warn("mount - ret: -1 error: 2"),
            cloneLine(kStorage + "/DCIM"),
            info("can not create " + kStorage + "/DCIM_cloned source. ret: -1 error: 30"),
            warn("mount - ret: -1 error: 2."),
            cloneLine(kStorage + "/Android/data"),
            info("can not create " + kStorage + "/Android/data_cloned source. ret: -1 error: 30"),
            warn("mount - ret: -1 error: 2."),
            cloneLine(kStorage + "/Android/obb"),
            info("can not create " + kStorage + "/Android/obb target. ret: -1 error: 30"),
            cloneLine(kStorage + "/Android/media"),
            info("can not create " + kStorage + "/Android/media target. ret: -1 error: 30"),
        }),
        run.log);
    EXPECT_TRUE(run.mounts.empty());
    EXPECT_FALSE(device.exists(kData + "/.1"));
}

TEST_F(DualInstanceInNamespace, TheLibLinkTargetIsCopiedWhateverItsLength) {
    struct Case {
        const char* name;
        std::string target;  // "": no lib entry; "-": lib is a folder
    } cases[] = {
        {"short", "/a"},
        {"254 bytes", "/" + std::string(253, 'l')},
        {"255 bytes", "/" + std::string(254, 'l')},
        {"256 bytes", "/" + std::string(255, 'l')},
        {"1000 bytes", "/" + std::string(999, 'l')},
        {"4095 bytes, the longest a link can hold", "/" + std::string(4094, 'l')},
        {"no lib entry", ""},
        {"lib is a folder", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device device;
        device.package(c.target == "-" ? "" : c.target);
        if (c.target == "-") device.box.makeDir(kData + "/lib");
        CallRecord run = device.prepare(1, kPackage.c_str());
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(
            (std::vector<LogLine>{info("prepare 1 alpha.notes"), error("clone profile not exist")}),
            run.log);
        if (c.target.empty() || c.target == "-") {
            EXPECT_FALSE(device.exists(kData + "/.1/lib"));
        } else {
            EXPECT_EQ(c.target, device.linkTarget(kData + "/.1/lib"));
        }
    }
}

TEST_F(DualInstanceInNamespace, UnsafePackageNamesAreRefusedBeforeAnythingIsMadeOrMounted) {
    const std::string tooLong(238, 'p');  // "/data/data/<name>/.1/lib" would not fit
    struct Case {
        std::string name;
        std::string reason;
    } cases[] = {
        {"", "the package name is empty"},
        {".", "the package name is ."},
        {"..", "the package name is .."},
        {"a/b", "the package name holds a /"},
        {"../../storage", "the package name holds a /"},
        {tooLong, "the path /data/data/" + tooLong + "/.1/lib is longer than 255 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        Device device;
        device.package();
        device.androidFolders();
        device.box.makeDir("/data/data/a");
        device.box.makeDir("/data/data/" + tooLong);
        device.profile("package-name " + c.name + "\n" + c.name + " DCIM\n");
        const std::set<std::string> before = device.tree();

        CallRecord run = device.prepare(1, c.name.c_str());
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(
            (std::vector<LogLine>{info("prepare 1 " + c.name),
                                  error("dual instance of [" + c.name + "] refused: " + c.reason)}),
            run.log);
        EXPECT_TRUE(run.mounts.empty());
        EXPECT_EQ(before, device.tree());
    }
}

TEST_F(DualInstanceInNamespace, NothingHappensWithoutAPositiveFirstArgumentOrAPackageName) {
    struct Case {
        int flags;
        const char* name;
        const char* line;
    } cases[] = {
        {0, "alpha.notes", "prepare 0 alpha.notes"},
        {-5, "alpha.notes", "prepare -5 alpha.notes"},
        {1, nullptr, "prepare 1 (null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Device device;
        device.package();
        device.profile("package-name alpha.notes\nalpha.notes DCIM\n");
        const std::set<std::string> before = device.tree();
        CallRecord run = device.prepare(c.flags, c.name);
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(std::vector<LogLine>{info(c.line)}, run.log);
        EXPECT_TRUE(run.mounts.empty());
        EXPECT_EQ(before, device.tree());
    }
}

TEST_F(DualInstanceInNamespace, AFailedNamespaceCallReturnsBeforeTheProfileIsRead) {
    Device device;
    device.package();  // no profile: reading it would log an error
    const std::set<std::string> before = device.tree();
    CallRecord run = device.prepare(1, kPackage.c_str(), kUid, kGid, dropSysAdmin);
    ASSERT_EQ("", run.failure);
    EXPECT_EQ(std::vector<LogLine>{info("prepare 1 alpha.notes")}, run.log);
    EXPECT_TRUE(run.mounts.empty());
    EXPECT_EQ(before, device.tree());
}

TEST_F(DualInstanceInNamespace, CloneByFullPathReplacesOneFolderInTheCallersNamespace) {
    Device device;
    device.box.writeFile(kStorage + "/DCIM/photo", "p");
    const std::string folder = kStorage + "/DCIM";
    CallRecord run = device.run([&] {
        cloneByFullPath(folder.c_str(), kUid, kGid);
        cloneByFullPath(folder.c_str(), kUid, kGid);
    });
    ASSERT_EQ("", run.failure);
    EXPECT_EQ((std::vector<LogLine>{cloneLine(folder), cloneLine(folder),
                                    info("dual " + folder + "_cloned is exist")}),
              run.log);
    EXPECT_EQ((std::vector<std::string>{cloneMount(folder), cloneMount(folder)}), run.mounts);
    struct stat clone = device.info(folder + "_cloned");
    EXPECT_EQ(0700u, permissions(clone));
    EXPECT_EQ(0u, clone.st_uid) << "the ids are not applied";
}

TEST_F(DualInstanceInNamespace, CloneByFullPathRefusesPathsThatDoNotFitOrCouldLeaveTheirRoot) {
    Device device;
    const std::string folder =
        kStorage + "/" + std::string(249 - kStorage.size() - 1, 'f');  // 249 characters
    device.box.makeDir(folder);
    const std::set<std::string> before = device.tree();
    CallRecord run = device.run([&] {
        cloneByFullPath(folder.c_str(), kUid, kGid);
        cloneByFullPath(nullptr, kUid, kGid);
        // A relative path would depend on the working folder, a ".." could
        // climb out of the root it starts from.
        cloneByFullPath("storage/emulated/0/DCIM", kUid, kGid);
        cloneByFullPath("/storage/emulated/0/../../outside", kUid, kGid);
    });
    ASSERT_EQ("", run.failure);
    EXPECT_EQ((std::vector<LogLine>{
                  error("storage folder clone refused: the path " + folder +
                        "_cloned is longer than 255 characters"),
                  error("storage folder clone refused: no folder path"),
                  cloneLine("storage/emulated/0/DCIM"),
                  error("refused storage/emulated/0/DCIM: not an absolute path"),
                  cloneLine("/storage/emulated/0/../../outside"),
                  error("refused /storage/emulated/0/../../outside: a .. component"),
              }),
              run.log);
    EXPECT_TRUE(run.mounts.empty());
    EXPECT_EQ(before, device.tree());
}

}  // namespace
