// prepareDualInstance() and cloneByFullPath() on the real kernel: each run
// happens in a forked child that has its own mount namespace and is chrooted
// into a temporary root laid out like the device. The child records the log
// lines and the mounts the call added (from /proc/self/mountinfo) into files
// of that root; the test reads them, and what landed on disk, from outside.
#include <errno.h>
#include <linux/capability.h>
#include <sched.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dualinstance/DualInstance.h"
#include "support/ChrootSandbox.h"
#include "support/LogCapture.h"

using nbtest::LogLine;

namespace {

constexpr int kInfo = 4;
constexpr int kWarn = 5;
constexpr int kError = 6;
constexpr unsigned kUid = 10123;
constexpr unsigned kGid = 10124;
const std::string kPackage = "alpha.notes";
const std::string kData = "/data/data/alpha.notes";
const std::string kStorage = "/storage/emulated/0";
const std::string kLibTarget = "/data/app/alpha.notes-1/lib/arm64";

LogLine info(const std::string& text) { return {kInfo, "NBFunc", text}; }
LogLine warn(const std::string& text) { return {kWarn, "NBFunc", text}; }
LogLine error(const std::string& text) { return {kError, "NBFunc", text}; }
LogLine cloneLine(const std::string& folder) {
    return info("clone " + folder + "," + folder + "_cloned");
}

std::string errnoText(const std::string& what) { return what + ": " + strerror(errno); }

// One mount of this process's namespace: its source as seen from its file
// system's root, and where it is mounted.
struct MountEntry {
    std::string root;
    std::string point;
};

std::vector<MountEntry> readMountInfo() {
    std::vector<MountEntry> entries;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        MountEntry entry;
        std::string id, parent, device;
        fields >> id >> parent >> device >> entry.root >> entry.point;
        entries.push_back(entry);
    }
    return entries;
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// Clears CAP_SYS_ADMIN from the effective set, so that unshare fails.
std::string dropSysAdmin() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return errnoText("capget");
    data[CAP_SYS_ADMIN / 32].effective &= ~(1u << (CAP_SYS_ADMIN % 32));
    if (syscall(SYS_capset, &header, data) != 0) return errnoText("capset");
    if (unshare(CLONE_NEWNS) == 0) return "unshare still succeeds without CAP_SYS_ADMIN";
    return "";
}

// Makes a folder and everything under it read-only in this namespace.
std::string makeReadOnly(const std::string& folder) {
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return errnoText("bind " + folder);
    if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        return errnoText("remount " + folder);
    }
    return "";
}

// What one sandboxed call did.
struct CallRecord {
    std::string failure;              // "" when the child ran through
    std::vector<LogLine> log;         // every line logged during the call
    std::vector<std::string> mounts;  // "<source> on <mount point>", in the order made
};

// A temporary root laid out like the device, and the runs made in it.
class Device {
public:
    using Hook = std::function<std::string()>;

    Device() {
        box.makeDir("/proc");
        box.makeDir("/nbtest");
        box.makeDir("/data/data");
        box.makeDir(kStorage);
        box.makeDir("/system/etc");
    }

    void profile(const std::string& text) { box.writeFile("/system/etc/nimbara_clone", text); }
    // The package's data folder with its lib link.
    void package(const std::string& libTarget = kLibTarget) {
        box.makeDir(kData, 0751);
        box.writeFile(kData + "/first-instance", "1");
        if (!libTarget.empty()) box.makeSymlink(libTarget, kData + "/lib");
    }
    void androidFolders() {
        for (const char* name : {"data", "obb", "media"})
            box.makeDir(kStorage + "/Android/" + name);
    }

    // Runs call in a sandboxed child: before() runs first (inside the
    // namespace), after() once the call's log and mounts are recorded.
    CallRecord run(const std::function<void()>& call, const Hook& before = Hook(),
                   const Hook& after = Hook()) {
        CallRecord result;
        result.failure = box.run([&] {
            if (mount("proc", "/proc", "proc", 0, nullptr) != 0) return errnoText("mounting /proc");
            if (before) {
                std::string failure = before();
                if (!failure.empty()) return failure;
            }
            // Mounts are told by source and mount point, not by id: the
            // namespace call gives every copied mount a new id.
            std::multiset<std::string> baseline;
            for (const MountEntry& entry : readMountInfo())
                baseline.insert(entry.root + "\t" + entry.point);

            std::vector<LogLine> lines;
            {
                nbtest::LogCapture capture;
                call();
                lines = capture.lines();
            }
            std::string log;
            for (const LogLine& line : lines) {
                log += std::to_string(line.prio) + "\t" + line.tag + "\t" + line.text + "\n";
            }
            std::string mounts;
            for (const MountEntry& entry : readMountInfo()) {
                const std::string key = entry.root + "\t" + entry.point;
                auto known = baseline.find(key);
                if (known != baseline.end()) {
                    baseline.erase(known);
                } else {
                    mounts += key + "\n";
                }
            }
            if (!writeText("/nbtest/log", log) || !writeText("/nbtest/mounts", mounts)) {
                return std::string("recording the run failed");
            }
            return after ? after() : std::string();
        });
        readRecords(&result);
        return result;
    }

    CallRecord prepare(int flags, const char* name, unsigned uid = kUid, unsigned gid = kGid,
                       const Hook& before = Hook(), const Hook& after = Hook()) {
        return run([=] { prepareDualInstance(flags, name, uid, gid); }, before, after);
    }

    // Looks at the root from outside, as it is on disk.
    bool exists(const std::string& inside) const {
        struct stat st;
        return lstat(box.hostPath(inside).c_str(), &st) == 0;
    }
    struct stat info(const std::string& inside) const {
        struct stat st = {};
        EXPECT_EQ(0, lstat(box.hostPath(inside).c_str(), &st)) << inside;
        return st;
    }
    std::string linkTarget(const std::string& inside) const {
        std::error_code error;
        std::string target = std::filesystem::read_symlink(box.hostPath(inside), error).string();
        return error ? "(no link)" : target;
    }
    // Every path under the root, apart from the recording folders.
    std::set<std::string> tree() const {
        std::set<std::string> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(box.root())) {
            std::string path = entry.path().string().substr(box.root().size());
            if (path.rfind("/proc", 0) != 0 && path.rfind("/nbtest", 0) != 0) paths.insert(path);
        }
        return paths;
    }

    nbtest::ChrootSandbox box;

private:
    void readRecords(CallRecord* result) const {
        std::ifstream log(box.hostPath("/nbtest/log"));
        std::string line;
        while (std::getline(log, line)) {
            std::istringstream fields(line);
            std::string prio, tag, text;
            std::getline(fields, prio, '\t');
            std::getline(fields, tag, '\t');
            std::getline(fields, text);
            result->log.push_back({std::stoi(prio), tag, text});
        }
        // The mount's root is its source as seen from its file system's
        // root; what follows the sandbox folder is the path inside.
        const std::string rootName = std::filesystem::path(box.root()).filename().string();
        std::ifstream mounts(box.hostPath("/nbtest/mounts"));
        while (std::getline(mounts, line)) {
            std::string source = line.substr(0, line.find('\t'));
            size_t at = source.find(rootName);
            if (at != std::string::npos) source = source.substr(at + rootName.size());
            result->mounts.push_back(source + " on " + line.substr(line.find('\t') + 1));
        }
    }
};

std::string mountOf(const std::string& source, const std::string& point) {
    return source + " on " + point;
}
const std::string kDataMount = mountOf(kData + "/.1", kData);
std::string cloneMount(const std::string& folder) { return mountOf(folder + "_cloned", folder); }

mode_t permissions(const struct stat& st) { return st.st_mode & 07777; }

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

TEST_F(DualInstanceInNamespace, CloneByFullPathRefusesAClonePathThatDoesNotFit) {
    Device device;
    const std::string folder =
        kStorage + "/" + std::string(249 - kStorage.size() - 1, 'f');  // 249 characters
    device.box.makeDir(folder);
    const std::set<std::string> before = device.tree();
    CallRecord run = device.run([&] {
        cloneByFullPath(folder.c_str(), kUid, kGid);
        cloneByFullPath(nullptr, kUid, kGid);
    });
    ASSERT_EQ("", run.failure);
    EXPECT_EQ((std::vector<LogLine>{
                  error("storage folder clone refused: the path " + folder +
                        "_cloned is longer than 255 characters"),
                  error("storage folder clone refused: no folder path"),
              }),
              run.log);
    EXPECT_TRUE(run.mounts.empty());
    EXPECT_EQ(before, device.tree());
}

}  // namespace
