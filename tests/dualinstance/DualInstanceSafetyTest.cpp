// prepareDualInstance() against someone who controls the names it works
// with: the app owns its data folder and apps write the shared storage, so
// links may stand anywhere below the roots, and be swapped in while the
// preparation runs. Nothing may be made, owned, linked or mounted outside,
// whatever is placed there; no mount may reach the caller's namespace; no
// log line may carry a control byte from outside.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceSandbox.h"
#include "dualinstance/DualInstance.h"
#include "support/SharedCounter.h"
#include "support/Strace.h"
#include "support/io/WaitForChild.h"

using namespace dualtest;

namespace {

LogLine refused(const std::string& path) {
    return error("refused " + path + ": a symbolic link where a folder is expected");
}

// Folders outside the preparation's reach that links point to; what is in
// them must be left as it was.
void outsideFolders(Device& device) {
    device.box.writeFile("/outside/keep", "k");
    for (const char* name : {"data", "obb", "media"})
        device.box.makeDir(std::string("/outside/") + name);
    device.box.writeFile("/system/bin/sh", "s");
}

std::map<std::string, std::string> outside(const Device& device) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : device.snapshot()) {
        if (entry.first.rfind("/outside", 0) == 0 || entry.first.rfind("/system/bin", 0) == 0)
            entries.insert(entry);
    }
    return entries;
}

// The ways of running the preparation: in the test's own child (openat2 and
// the new mount interface, where this kernel has them), and as a program
// under a tracer that makes the kernel look older.
struct Mode {
    const char* name;
    std::vector<std::string> tracer;  // empty: in process
};

using nbtest::straceCommand;
using nbtest::straceUnavailable;

std::vector<Mode> modes() {
    std::vector<Mode> all = {{"in process", {}}};
    if (straceUnavailable().empty()) {
        all.push_back({"without openat2 (component walk)",
                       straceCommand("/dev/null", {"-e", "inject=openat2:error=ENOSYS"})});
        all.push_back({"without open_tree (binds through /proc/self/fd)",
                       straceCommand("/dev/null", {"-e", "inject=open_tree:error=ENOSYS"})});
    }
    return all;
}

CallRecord prepareIn(Device& device, const Mode& mode, const std::string& name = kPackage) {
    if (mode.tracer.empty()) return device.prepare(1, name.c_str());
    return device.runProgram(mode.tracer, NBTEST_PREPARE_PROGRAM, name);
}

class DualInstanceSafety : public ::testing::Test {
protected:
    void SetUp() override { NBTEST_REQUIRE_SANDBOX(); }
};

TEST_F(DualInstanceSafety, LinksPlacedBelowTheRootsAreRefusedAndNothingOutsideIsTouched) {
    const std::string dcim = kStorage + "/DCIM";
    const std::vector<LogLine> androidClones = {cloneLine(kStorage + "/Android/data"),
                                                cloneLine(kStorage + "/Android/obb"),
                                                cloneLine(kStorage + "/Android/media")};
    const std::vector<std::string> androidMounts = {cloneMount(kStorage + "/Android/data"),
                                                    cloneMount(kStorage + "/Android/obb"),
                                                    cloneMount(kStorage + "/Android/media")};
    auto join = [](std::vector<LogLine> a, const std::vector<LogLine>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto joinMounts = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::string link;    // where the link is placed
        std::string target;  // what it points to
        std::vector<LogLine> log;
        std::vector<std::string> mounts;
    } cases[] = {
        {".1 is a link", kData + "/.1", "/outside",
         join({refused(kData + "/.1"), cloneLine(dcim)}, androidClones),
         joinMounts({cloneMount(dcim)}, androidMounts)},
        {"the data folder is a link", kData, "/outside",
         join({refused(kData + "/.1"), cloneLine(dcim)}, androidClones),
         joinMounts({cloneMount(dcim)}, androidMounts)},
        {"a listed storage folder is a link", dcim, "/system/bin",
         join({cloneLine(dcim), refused(dcim)}, androidClones),
         joinMounts({kDataMount}, androidMounts)},
        {"Android is a link",
         kStorage + "/Android",
         "/outside",
         {cloneLine(dcim), cloneLine(kStorage + "/Android/data"),
          refused(kStorage + "/Android/data"), cloneLine(kStorage + "/Android/obb"),
          refused(kStorage + "/Android/obb"), cloneLine(kStorage + "/Android/media"),
          refused(kStorage + "/Android/media")},
         {kDataMount, cloneMount(dcim)}},
        {"a clone folder is a link", dcim + "_cloned", "/outside",
         join({cloneLine(dcim), refused(dcim + "_cloned")}, androidClones),
         joinMounts({kDataMount}, androidMounts)},
    };
    for (const Mode& mode : modes()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ": " + c.name);
            Device device;
            outsideFolders(device);
            if (c.link != kData) device.package();
            if (c.link != kStorage + "/Android") device.androidFolders();
            device.profile("package-name alpha.notes\nalpha.notes DCIM\n");
            device.box.makeSymlink(c.target, c.link);
            const auto before = outside(device);

            CallRecord run = prepareIn(device, mode);
            ASSERT_EQ("", run.failure);
            EXPECT_EQ(join({info("prepare 1 alpha.notes")}, c.log), run.log);
            EXPECT_EQ(c.mounts, run.mounts);
            EXPECT_EQ(before, outside(device));
            EXPECT_EQ(c.target, device.linkTarget(c.link)) << "the link is left as it was";
        }
    }
}

// What other apps can leave in the shared storage besides links: a file or
// FIFO where a folder or clone is expected, or a clone folder of their own
// (or one opened to others). Each is refused with an error line, the storage
// folder it concerns stays the shared one, and the item is left as it was.
TEST_F(DualInstanceSafety, TrapsInSharedStorageAreRefusedWithAnErrorLine) {
    constexpr unsigned kOtherApp = 10200;
    const std::string dcim = kStorage + "/DCIM";
    const std::string clone = dcim + "_cloned";
    const std::vector<std::string> android = {kStorage + "/Android/data", kStorage + "/Android/obb",
                                              kStorage + "/Android/media"};
    auto foreignClone = [&](unsigned owner, mode_t mode) {
        return "refused " + clone + ": a clone folder this library did not make (owner " +
               std::to_string(owner) + ", mode " +
               (mode == 0777   ? "0777"
                : mode == 0704 ? "0704"
                               : "0700") +
               ")";
    };
    struct Case {
        const char* name;
        std::function<void(Device&)> place;
        std::string trap;              // the path the trap stands at
        std::vector<LogLine> dcimLog;  // DCIM's lines after its clone line
        bool androidBlocked;           // the Android folders are refused too
        bool cloneUsed = false;        // the folder found is mounted as the clone
    } cases[] = {
        {"a file at the clone",
         [&](Device& d) { d.box.writeFile(clone, "x"); },
         clone,
         {error("refused " + clone + ": not a folder")},
         false},
        {"a FIFO at the clone",
         [&](Device& d) { ASSERT_EQ(0, mkfifo(d.box.hostPath(clone).c_str(), 0666)); },
         clone,
         {error("refused " + clone + ": not a folder")},
         false},
        {"a file at the storage folder",
         [&](Device& d) { d.box.writeFile(dcim, "x"); },
         dcim,
         {error("refused " + dcim + ": not a folder")},
         false},
        {"a file at Android",
         [&](Device& d) {
             std::filesystem::remove_all(d.box.hostPath(kStorage + "/Android"));
             d.box.writeFile(kStorage + "/Android", "x");
         },
         kStorage + "/Android",
         {},
         true},
        {"another app's clone folder",
         [&](Device& d) {
             d.box.makeDir(clone, 0700);
             ASSERT_EQ(0, chown(d.box.hostPath(clone).c_str(), kOtherApp, kOtherApp));
         },
         clone,
         {info("dual " + clone + " is exist"), error(foreignClone(kOtherApp, 0700))},
         false},
        {"a world-writable clone folder",
         [&](Device& d) { d.box.makeDir(clone, 0777); },
         clone,
         {info("dual " + clone + " is exist"), error(foreignClone(0, 0777))},
         false},
        {"a clone folder others may read",
         [&](Device& d) { d.box.makeDir(clone, 0704); },
         clone,
         {info("dual " + clone + " is exist"), error(foreignClone(0, 0704))},
         false},
        // A system-owned folder open to its group is what storage file
        // systems with their own owners and modes show: it is used.
        {"a system clone folder open to its group",
         [&](Device& d) { d.box.makeDir(clone, 0770); },
         clone,
         {info("dual " + clone + " is exist")},
         false,
         true},
    };
    for (const Mode& mode : modes()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ": " + c.name);
            Device device;
            device.package();
            device.androidFolders();
            device.profile("package-name alpha.notes\nalpha.notes DCIM\n");
            c.place(device);
            const std::string trapBefore = device.snapshot()[c.trap];

            CallRecord run = prepareIn(device, mode);
            ASSERT_EQ("", run.failure);
            std::vector<LogLine> log = {info("prepare 1 alpha.notes"), cloneLine(dcim)};
            log.insert(log.end(), c.dcimLog.begin(), c.dcimLog.end());
            std::vector<std::string> mounts = {kDataMount};
            if (c.dcimLog.empty() || c.cloneUsed) mounts.push_back(cloneMount(dcim));
            for (const std::string& folder : android) {
                log.push_back(cloneLine(folder));
                if (c.androidBlocked) {
                    log.push_back(error("refused " + folder + ": not a folder"));
                } else {
                    mounts.push_back(cloneMount(folder));
                }
            }
            EXPECT_EQ(log, run.log);
            EXPECT_EQ(mounts, run.mounts);
            EXPECT_EQ(trapBefore, device.snapshot()[c.trap]) << "the trap is left as it was";
            if (c.trap == dcim) {
                EXPECT_FALSE(device.exists(clone));
            }
        }
    }
}

// A bind is plain, not recursive: a mount inside a clone folder (here one the
// caller has) is not carried along onto the storage folder, in either way
// of binding.
TEST_F(DualInstanceSafety, AMountInsideACloneIsNotCarriedAlongByItsBind) {
    for (const Mode& mode : modes()) {
        SCOPED_TRACE(mode.name);
        Device device;
        device.package();
        device.androidFolders();
        device.profile("package-name alpha.notes\nalpha.notes DCIM\n");
        device.box.writeFile("/outside/keep", "k");
        device.box.makeDir(kStorage + "/DCIM");
        device.box.makeDir(kStorage + "/DCIM_cloned/sub", 0700);
        ASSERT_EQ(0, chmod(device.box.hostPath(kStorage + "/DCIM_cloned").c_str(), 0700));
        device.box.writeFile("/nbtest/bind-before", "/outside " + kStorage + "/DCIM_cloned/sub\n");

        CallRecord run = prepareIn(device, mode);
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(
            (std::vector<std::string>{
                kDataMount, cloneMount(kStorage + "/DCIM"), cloneMount(kStorage + "/Android/data"),
                cloneMount(kStorage + "/Android/obb"), cloneMount(kStorage + "/Android/media")}),
            run.mounts);
    }
}

// Whatever stands at the staging name ".1.new" that this library did not
// leave there (a folder of the app's, one open to others, a file, a folder
// with content) is refused with an error line and left exactly as it was;
// a staging folder left by an interrupted run is finished and published.
TEST_F(DualInstanceSafety, OnlyAStagingFolderThisLibraryLeftIsAdopted) {
    const std::string staging = kData + "/.1.new";
    const LogLine refusedStaging =
        error("refused " + staging + ": not a staging folder this library left");
    auto folder = [](Device& d, const std::string& path, mode_t mode, unsigned uid, unsigned gid) {
        d.box.makeDir(path, mode);
        ASSERT_EQ(0, chown(d.box.hostPath(path).c_str(), uid, gid));
    };
    struct Case {
        const char* name;
        std::function<void(Device&)> place;
        bool adopted;
    } cases[] = {
        {"the app's folder with its files",
         [&](Device& d) {
             folder(d, staging, 0750, kUid, kGid);
             d.box.writeFile(staging + "/planted", "p");
         },
         false},
        {"the app's folder of mode 0700 with a file",
         [&](Device& d) {
             folder(d, staging, 0700, kUid, kGid);
             d.box.writeFile(staging + "/planted", "p");
         },
         false},
        {"a root folder open to everyone", [&](Device& d) { folder(d, staging, 0777, 0, 0); },
         false},
        {"a folder of another uid", [&](Device& d) { folder(d, staging, 0700, 10200, 10200); },
         false},
        {"a file", [&](Device& d) { d.box.writeFile(staging, "f"); }, false},
        {"a lib link to somewhere else",
         [&](Device& d) {
             folder(d, staging, 0700, kUid, kGid);
             d.box.makeSymlink("/data/app/other/lib", staging + "/lib");
         },
         false},
        {"made and left before its owner was given",
         [&](Device& d) { folder(d, staging, 0700, 0, 0); }, true},
        {"given its owner and lib link, not yet renamed",
         [&](Device& d) {
             folder(d, staging, 0700, kUid, kGid);
             d.box.makeSymlink(kLibTarget, staging + "/lib");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device device;
        device.package();
        c.place(device);
        std::map<std::string, std::string> before;
        for (const auto& entry : device.snapshot()) {
            if (entry.first.rfind(staging, 0) == 0) before.insert(entry);
        }

        CallRecord run = device.prepare(1, kPackage.c_str());
        ASSERT_EQ("", run.failure);
        if (c.adopted) {
            EXPECT_EQ((std::vector<LogLine>{info("prepare 1 alpha.notes"),
                                            error("clone profile not exist")}),
                      run.log);
            EXPECT_EQ(std::vector<std::string>{kDataMount}, run.mounts);
            EXPECT_FALSE(device.exists(staging));
            struct stat instance = device.info(kData + "/.1");
            EXPECT_EQ(0700u, permissions(instance));
            EXPECT_EQ(kUid, instance.st_uid);
            EXPECT_EQ(kLibTarget, device.linkTarget(kData + "/.1/lib"));
            continue;
        }
        EXPECT_EQ((std::vector<LogLine>{info("prepare 1 alpha.notes"), refusedStaging,
                                        error("clone profile not exist")}),
                  run.log);
        EXPECT_TRUE(run.mounts.empty());
        EXPECT_FALSE(device.exists(kData + "/.1"));
        std::map<std::string, std::string> after;
        for (const auto& entry : device.snapshot()) {
            if (entry.first.rfind(staging, 0) == 0) after.insert(entry);
        }
        EXPECT_EQ(before, after) << "the entry is left as it was";
    }
}

TEST_F(DualInstanceSafety, TheWayOfOpeningAndMountingDoesNotChangeWhatIsDone) {
    std::map<std::string, std::string> firstTree;
    CallRecord first;
    for (const Mode& mode : modes()) {
        SCOPED_TRACE(mode.name);
        Device device;
        device.package();
        device.androidFolders();
        device.box.writeFile(kStorage + "/DCIM/photo", "p");
        device.profile("package-name alpha.notes\nalpha.notes DCIM\nalpha.notes Music/Old\n");
        device.box.makeDir(kStorage + "/Music");
        CallRecord run = prepareIn(device, mode);
        ASSERT_EQ("", run.failure);
        std::map<std::string, std::string> tree = device.snapshot();
        if (first.log.empty()) {
            first = run;
            firstTree = tree;
            EXPECT_EQ(6u, run.mounts.size());
            EXPECT_EQ(kLibTarget, device.linkTarget(kData + "/.1/lib"));
            continue;
        }
        EXPECT_EQ(first.log, run.log);
        EXPECT_EQ(first.mounts, run.mounts);
        EXPECT_EQ(firstTree, tree);
    }
}

// The app's uid swaps the instance folder (and the name it is made under)
// for links to a root-only file and to a root folder, again and again, while
// the preparation runs round after round.
TEST_F(DualInstanceSafety, ARacerSwappingTheInstanceFolderForLinksGainsNothing) {
    // 1500 rounds or 5 s of them, and on until the racers have swapped the
    // folder for a link kSwaps times: on a loaded machine that takes
    // longer, up to kRaceS seconds.
    constexpr int kRounds = 1500;
    constexpr int kLeastS = 5;
    constexpr long kSwaps = 1000;
    constexpr int kRaceS = 40;
    nbtest::SharedCounter swaps;
    ASSERT_TRUE(swaps.valid());
    Device device;
    device.package();
    device.box.writeFile("/victim", "secret");
    device.box.makeDir("/outside");
    ASSERT_EQ(0, chmod(device.box.hostPath("/victim").c_str(), 0600));
    ASSERT_EQ(0, chown(device.box.hostPath(kData).c_str(), kUid, kGid));

    std::string failure = device.box.run(
        [&]() -> std::string {
            if (mount("proc", "/proc", "proc", 0, nullptr) != 0) return errnoText("mounting /proc");
            // One racer for each name: it waits for the folder to appear,
            // moves it away and puts a link in its place at once.
            std::vector<pid_t> racers;
            for (const char* name : {"/.1", "/.1.new"}) {
                pid_t racer = fork();
                if (racer == 0) {
                    if (setgroups(0, nullptr) != 0 || setresgid(kGid, kGid, kGid) != 0 ||
                        setresuid(kUid, kUid, kUid) != 0) {
                        _exit(1);
                    }
                    const std::string folder = kData + name;
                    const std::string moved = folder + ".moved";
                    const std::string link = folder + ".link";
                    const char* target = std::string(name) == "/.1" ? "/victim" : "/outside";
                    symlink(target, link.c_str());
                    for (;;) {
                        if (rename(folder.c_str(), moved.c_str()) == 0) {
                            if (rename(link.c_str(), folder.c_str()) == 0) swaps.add();
                            symlink(target, link.c_str());
                        }
                    }
                }
                racers.push_back(racer);
            }
            std::string problem;
            const auto start = std::chrono::steady_clock::now();
            const auto least = start + std::chrono::seconds(kLeastS);
            const auto deadline = start + std::chrono::seconds(kRaceS);
            int round = 0;
            for (; problem.empty(); ++round) {
                const auto now = std::chrono::steady_clock::now();
                if ((round >= kRounds || now >= least) && swaps.value() >= kSwaps) break;
                if (now >= deadline) {
                    problem = "the racers swapped the folder " + std::to_string(swaps.value()) +
                              " times in " + std::to_string(round) + " rounds within " +
                              std::to_string(kRaceS) + " s, too few to show anything";
                    break;
                }
                pid_t preparer = fork();
                if (preparer == 0) {
                    nbtest::LogCapture quiet;
                    prepareDualInstance(1, kPackage.c_str(), kUid, kGid);
                    // Every mount made is the data folder's, from a folder in it
                    // (the racer may have renamed the one made, but it is ours).
                    for (const MountEntry& entry : readMountInfo()) {
                        if (entry.point == kData &&
                            entry.root.find(kData + "/") == std::string::npos) {
                            _exit(3);
                        }
                        if (entry.point.rfind("/outside", 0) == 0 || entry.point == "/victim")
                            _exit(4);
                    }
                    _exit(0);
                }
                int status = 0;
                waitpid(preparer, &status, 0);
                for (pid_t racer : racers) kill(racer, SIGSTOP);
                struct stat st = {};
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                    problem = "a mount came from or landed outside the data folder (" +
                              std::to_string(status) + ")";
                } else if (stat("/victim", &st) != 0 || st.st_uid != 0 || st.st_gid != 0 ||
                           (st.st_mode & 07777) != 0600) {
                    problem = "the victim file changed owner or mode";
                } else if (stat("/outside", &st) != 0 || st.st_uid != 0 || st.st_gid != 0) {
                    problem = "the folder a link pointed to was given to the app";
                } else if (std::filesystem::exists(
                               std::filesystem::symlink_status("/outside/lib"))) {
                    problem = "a lib link was made in the folder a link pointed to";
                }
                if (!problem.empty()) problem += " in round " + std::to_string(round);
                for (const char* name : {"/.1", "/.1.new", "/.1.moved", "/.1.new.moved"}) {
                    std::error_code ignored;
                    std::filesystem::remove_all(kData + name, ignored);
                }
                for (pid_t racer : racers) kill(racer, SIGCONT);
            }
            for (pid_t racer : racers) {
                kill(racer, SIGKILL);
                waitpid(racer, nullptr, 0);
            }
            return problem;
        },
        120);
    printf("racers: %ld swaps of the folder for a link\n", swaps.value());
    EXPECT_EQ("", failure);
    struct stat victim = device.info("/victim");
    EXPECT_EQ(0u, victim.st_uid);
    EXPECT_EQ(0600u, permissions(victim));
    EXPECT_EQ(0u, device.info("/outside").st_uid);
}

// Another app moves the storage folder away and puts a folder of its own
// at its name just while the preparation binds the clone: a mount made on
// the folder's descriptor goes wherever that folder is, so the clone would
// land at the moved folder and the second instance would see the other
// app's folder at the name. The tracer holds the bind's call for a moment
// so that the swap falls exactly there, in both ways of binding.
TEST_F(DualInstanceSafety, AStorageFolderMovedAwayDuringTheBindGetsTheCloneAtItsPath) {
    if (!straceUnavailable().empty()) GTEST_SKIP() << straceUnavailable();
    constexpr unsigned kOtherApp = 10200;
    const std::string dcim = kStorage + "/DCIM";
    const std::string moved = kStorage + "/Pictures/Moved";
    struct Way {
        const char* name;
        std::vector<std::string> tracer;
        bool stuck = false;  // detaching the misplaced mount fails
    } ways[] = {
        // The second move_mount is the clone's (the first is the data folder's).
        {"new mount interface",
         straceCommand("/dev/null", {"-e", "inject=move_mount:delay_enter=300000:when=2"})},
        // Sandbox entry, /proc, the namespace's slave mount and the data
        // folder's bind come before: the clone's is the sixth mount call.
        {"binds through /proc/self/fd",
         straceCommand("/dev/null", {"-e", "inject=open_tree:error=ENOSYS", "-e",
                                     "inject=mount:delay_enter=300000:when=6"})},
        // A misplaced mount that cannot be detached stays where it landed,
        // and an error line says so.
        {"new mount interface, detaching fails",
         straceCommand("/dev/null", {"-e", "inject=move_mount:delay_enter=300000:when=2", "-e",
                                     "inject=umount2:error=EBUSY"}),
         true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Device device;
        device.package();
        device.androidFolders();
        device.profile("package-name alpha.notes\nalpha.notes DCIM\n");
        device.box.writeFile(dcim + "/photo", "p");
        device.box.makeDir(kStorage + "/Pictures");
        for (const std::string& path : {kStorage, dcim, kStorage + "/Pictures"})
            ASSERT_EQ(0, chown(device.box.hostPath(path).c_str(), kOtherApp, kOtherApp));

        // The other app: once the clone is made (its bind follows at once and
        // is held), it moves the folder away and makes its own at the name.
        std::thread swapper([&] {
            const std::string clone = device.box.hostPath(dcim + "_cloned");
            struct stat st;
            for (int i = 0; i < 5000 && lstat(clone.c_str(), &st) != 0; ++i) usleep(1000);
            usleep(100000);
            pid_t app = fork();
            if (app == 0) {
                if (setgroups(0, nullptr) != 0 || setresgid(kOtherApp, kOtherApp, kOtherApp) != 0 ||
                    setresuid(kOtherApp, kOtherApp, kOtherApp) != 0) {
                    _exit(1);
                }
                if (rename(device.box.hostPath(dcim).c_str(), device.box.hostPath(moved).c_str()) !=
                        0 ||
                    mkdir(device.box.hostPath(dcim).c_str(), 0755) != 0) {
                    _exit(2);
                }
                _exit(0);
            }
            nbio::waitForChild(app);
        });
        CallRecord run = device.runProgram(way.tracer, NBTEST_PREPARE_PROGRAM, kPackage);
        swapper.join();
        ASSERT_EQ("", run.failure);
        ASSERT_TRUE(device.exists(moved)) << "the swap did not happen";
        EXPECT_EQ(kOtherApp, device.info(dcim).st_uid) << "the other app's folder is at the name";
        if (way.stuck) {
            const LogLine stuck = error("mount of " + dcim + "_cloned on " + dcim +
                                        " landed elsewhere and can not be detached, error: 16");
            EXPECT_NE(run.log.end(), std::find(run.log.begin(), run.log.end(), stuck));
            EXPECT_EQ(1, std::count(run.mounts.begin(), run.mounts.end(),
                                    mountOf(dcim + "_cloned", moved)));
            continue;
        }
        EXPECT_EQ(
            (std::vector<std::string>{
                kDataMount, cloneMount(dcim), cloneMount(kStorage + "/Android/data"),
                cloneMount(kStorage + "/Android/obb"), cloneMount(kStorage + "/Android/media")}),
            run.mounts);
        EXPECT_EQ("p", [&] {
            std::ifstream in(device.box.hostPath(moved + "/photo"));
            std::string text;
            in >> text;
            return text;
        }()) << "the moved folder keeps its content";
    }
}

// The instance folder just made is mounted by its descriptor, not by its
// name: the app, which owns its data folder, moves the new ".1" away right
// after it is published and puts a folder of its own there, while the
// tracer holds the preparation after the rename. The mount must still come
// from the folder the library made.
TEST_F(DualInstanceSafety, TheInstanceFolderMadeIsMountedEvenWhenItsNameIsTakenOver) {
    if (!straceUnavailable().empty()) GTEST_SKIP() << straceUnavailable();
    Device device;
    device.package();
    ASSERT_EQ(0, chown(device.box.hostPath(kData).c_str(), kUid, kGid));
    std::thread app([&] {
        const std::string instance = device.box.hostPath(kData + "/.1");
        struct stat st;
        for (int i = 0; i < 5000 && lstat(instance.c_str(), &st) != 0; ++i) usleep(1000);
        pid_t child = fork();
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(kGid, kGid, kGid) != 0 ||
                setresuid(kUid, kUid, kUid) != 0) {
                _exit(1);
            }
            if (rename(instance.c_str(), (instance + ".moved").c_str()) != 0 ||
                mkdir(instance.c_str(), 0700) != 0) {
                _exit(2);
            }
            _exit(0);
        }
        nbio::waitForChild(child);
    });
    CallRecord run =
        device.runProgram(straceCommand("/dev/null", {"-e", "inject=renameat2:delay_exit=300000"}),
                          NBTEST_PREPARE_PROGRAM, kPackage);
    app.join();
    ASSERT_EQ("", run.failure);
    ASSERT_TRUE(device.exists(kData + "/.1.moved")) << "the app did not take the name over";
    EXPECT_EQ(std::vector<std::string>{mountOf(kData + "/.1.moved", kData)}, run.mounts);
    EXPECT_EQ(kLibTarget, device.linkTarget(kData + "/.1.moved/lib"));
}

// A caller whose mounts propagate (shared, as a device's init sets them up):
// the copies in the new namespace would pass every mount on to it.
TEST_F(DualInstanceSafety, NoMountOfThePreparationReachesACallerWithSharedMounts) {
    Device device;
    device.package();
    device.androidFolders();
    device.profile("package-name alpha.notes\nalpha.notes DCIM\n");
    std::string failure = device.box.run([]() -> std::string {
        if (mount("proc", "/proc", "proc", 0, nullptr) != 0) return errnoText("mounting /proc");
        // The storage is a mount of its own, as on a device: the clones are
        // then made on a mount below "/", which must become a slave too.
        if (mount(kStorage.c_str(), kStorage.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return errnoText("binding the storage onto itself");
        if (mount(nullptr, "/", nullptr, MS_REC | MS_SHARED, nullptr) != 0)
            return errnoText("making / shared");
        std::multiset<std::string> before;
        for (const MountEntry& entry : readMountInfo()) before.insert(entry.point);
        pid_t child = fork();
        if (child == 0) {
            nbtest::LogCapture quiet;
            prepareDualInstance(1, kPackage.c_str(), kUid, kGid);
            size_t made = 0;
            for (const MountEntry& entry : readMountInfo()) {
                if (entry.point == kData || entry.point.rfind(kStorage, 0) == 0) ++made;
            }
            _exit(made == 6 ? 0 : 2);  // the storage's own mount and five made
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return std::string("the preparation did not make its five mounts");
        std::multiset<std::string> after;
        for (const MountEntry& entry : readMountInfo()) after.insert(entry.point);
        if (after != before) {
            std::string reached;
            for (const std::string& point : after) {
                if (before.count(point) < after.count(point)) reached += " " + point;
            }
            return "mounts reached the caller:" + reached;
        }
        return std::string();
    });
    EXPECT_EQ("", failure);
}

TEST_F(DualInstanceSafety, ControlBytesFromOutsideAreRefusedInNamesAndEscapedInLogLines) {
    struct Case {
        std::string name;
        std::string shown;
    } cases[] = {
        {"alpha.notes\nNBFunc: forged line", "alpha.notes\\x0aNBFunc: forged line"},
        {"alpha\rnotes", "alpha\\x0dnotes"},
        {"alpha\x1b[2J", "alpha\\x1b[2J"},
        {"alpha\x7f", "alpha\\x7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Device device;
        device.box.makeDir("/data/data/" + c.name, 0751);
        device.androidFolders();
        device.profile("package-name " + c.name + "\n");
        const auto before = device.snapshot();
        CallRecord run = device.prepare(1, c.name.c_str());
        ASSERT_EQ("", run.failure);
        EXPECT_EQ((std::vector<LogLine>{info("prepare 1 " + c.shown),
                                        error("dual instance of [" + c.shown +
                                              "] refused: the package name holds a control byte")}),
                  run.log);
        EXPECT_TRUE(run.mounts.empty());
        EXPECT_EQ(before, device.snapshot());
    }

    // Folder names from the profile and the lib link's target are outside
    // text too.
    Device device;
    device.package("/data/app/lib\x1b]0;x\x07");
    device.androidFolders();
    device.profile("package-name alpha.notes\nalpha.notes DC\x01IM\\x\n");
    CallRecord run = device.prepare(1, kPackage.c_str());
    ASSERT_EQ("", run.failure);
    ASSERT_LE(2u, run.log.size());
    EXPECT_EQ(
        info("clone " + kStorage + "/DC\\x01IM\\x5cx," + kStorage + "/DC\\x01IM\\x5cx_cloned"),
        run.log[1]);
    EXPECT_EQ("/data/app/lib\x1b]0;x\x07", device.linkTarget(kData + "/.1/lib"));
    for (const LogLine& line : run.log) {
        SCOPED_TRACE(line.text);
        for (char c : line.text) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f);
    }
}

}  // namespace
