// The listener setup of the device on its real socket path, under real
// failures and interruptions, and against a user who can write the socket's
// folder:
//   - each system call the device makes from the start of a setup to its
//     first accept fails in turn (strace's fault injection, attached to the
//     sandboxed device), and the device is killed in turn as it enters each
//     of them (SIGKILL, delivered by strace);
//   - a process running as `system`, which owns the folder as on a device,
//     swaps every name in it for a link to a root-only file while the
//     device sets up its listener again and again.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <log/log.h>

#include <gtest/gtest.h>

#include "SensorSandbox.h"
#include "sensor/ExternalSensorEventPollingDevice.h"
#include "support/SharedCounter.h"
#include "support/Strace.h"
#include "support/io/ReadFully.h"
#include "support/io/WaitForChild.h"

using android::ExternalSensorEventPollingDevice;
using sensortest::Delivered;
using sensortest::makeRecord;
using sensortest::Peer;
using sensortest::SensorSandbox;

namespace {

constexpr int kType = SENSOR_TYPE_ACCELEROMETER;
constexpr const char* kProbeTag = "probe";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file of the sandbox's /data, as the test sees it.
struct Entry {
    std::string name;
    char type;  // s socket, l link, f regular, d folder, ? other
    unsigned mode;
    unsigned uid;
    unsigned gid;
    bool operator==(const Entry& other) const {
        return name == other.name && type == other.type && mode == other.mode && uid == other.uid &&
               gid == other.gid;
    }
};

std::vector<Entry> listData(SensorSandbox& box) {
    std::vector<Entry> entries;
    const std::string folder = box.box().hostPath("/data");
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return entries;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (lstat((folder + "/" + name).c_str(), &st) != 0) continue;
        char type = S_ISSOCK(st.st_mode)  ? 's'
                    : S_ISLNK(st.st_mode) ? 'l'
                    : S_ISREG(st.st_mode) ? 'f'
                    : S_ISDIR(st.st_mode) ? 'd'
                                          : '?';
        entries.push_back({name, type, st.st_mode & 07777u, st.st_uid, st.st_gid});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::string describe(const std::vector<Entry>& entries) {
    std::ostringstream text;
    for (const Entry& e : entries)
        text << e.name << " " << e.type << " " << std::oct << e.mode << std::dec << " " << e.uid
             << ":" << e.gid << "; ";
    return text.str();
}

// One system call of the setup as the trace shows it.
struct TracedCall {
    std::string name;
    std::string line;
    int occurrence;         // its number among the calls of its name: strace's when=
    bool inCreateListener;  // up to the check of the path after a rename, if any
};

// The calls from the device's start signal (its read of one byte) to its
// wait for a peer (its first poll), both left out, from a trace of a whole
// run.
// False when a call of the setup also came before it, so that its count
// would depend on how the start signal was read.
bool setupCalls(const std::string& trace, std::vector<TracedCall>& calls, std::string& why) {
    std::map<std::string, int> before;
    bool inSetup = false;
    int callsSinceRename = -1;
    for (const nbtest::TracedCall& traced : nbtest::readTrace(trace)) {
        const std::string& name = traced.name;
        const std::string& line = traced.text;
        if (!inSetup) {
            ++before[name];
            if (name == "read" && line.size() > 4 && line.compare(line.size() - 4, 4, " = 1") == 0)
                inSetup = true;
            continue;
        }
        // The listener is made: the device waits for a peer (and checks its
        // socket's name now and then), and what follows needs a peer.
        if (name == "poll") return !calls.empty();
        if (before.count(name) > 0) {
            why = "the setup's call " + name + " also came before it";
            return false;
        }
        // createListener ends with the check of the path after the rename.
        if (callsSinceRename >= 0) ++callsSinceRename;
        if (name.compare(0, 6, "rename") == 0) callsSinceRename = 0;
        calls.push_back({name, line, traced.number, callsSinceRename <= 1});
    }
    why = "no start signal and wait for a peer in the trace";
    return false;
}

// What a failure of a call must bring: the error to inject and the line
// the device must log, or none where the setup does without the call.
struct Expectation {
    int error;
    std::string line;  // "" when the setup goes on
    int result;        // what createListener must return; 0: a listener
};

Expectation expectationFor(const TracedCall& call) {
    const std::string& n = call.name;
    const bool onData = call.line.find("\"/data/") != std::string::npos;
    const bool onDescriptor = call.line.find("AT_EMPTY_PATH") != std::string::npos ||
                              call.line.find("/proc/self/fd/") != std::string::npos;
    // The socket diagnostics that name the bound file where the kernel does
    // not hand it over: without them the setup fails.
    if (call.line.find("AF_NETLINK") != std::string::npos || n == "sendto" || n == "recvfrom")
        return {n == "socket" ? EMFILE : EPERM, "Cannot listen: -2", -2};
    if (n == "socket" && call.line.find("SOCK_NONBLOCK") == std::string::npos)
        return {EMFILE, "Cannot listen: -1", -1};
    if (n == "listen") return {EADDRINUSE, "Cannot listen: -3", -3};
    if (n == "accept4") return {EMFILE, "Cannot accept: -1", 0};
    // Removing a file at the path (there is none: a failure shows as the
    // bind's), and asking the kernel for the bound file (its socket
    // diagnostics stand in).
    if (n == "unlink" || n == "ioctl") return {EROFS, "", 0};
    if (n == "fchmod" || n == "bind" || n == "fchownat" || n == "rename" || n == "renameat" ||
        n == "renameat2" || n == "fchmodat2" || n.compare(0, 8, "syscall_") == 0 ||
        ((n == "newfstatat" || n == "openat" || n == "chmod" || n == "fchmodat") &&
         (onData || onDescriptor)))
        return {n == "bind" ? EACCES : EPERM, "Cannot listen: -2", -2};
    // The C library's own look-ups (user and group names): the device
    // goes on with the platform's ids.
    return {EACCES, "", 0};
}

// Under ThreadSanitizer the system calls are not the library's own.
#if defined(__SANITIZE_THREAD__)
#define NBTEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NBTEST_THREAD_SANITIZER 1
#endif
#endif

class SensorListenerFaults : public ::testing::Test {
protected:
    void SetUp() override {
        NBTEST_REQUIRE_SANDBOX();
#ifdef NBTEST_THREAD_SANITIZER
        GTEST_SKIP() << "ThreadSanitizer makes its own system calls for the library's (fstat for "
                        "newfstatat, say), so the calls cannot be told apart by name";
#endif
        if (!nbtest::straceUnavailable().empty()) GTEST_SKIP() << nbtest::straceUnavailable();
    }

    // Starts a device in box that waits for one byte on a pipe before it
    // sets up its listener; with direct it first calls createListener once
    // itself and logs the result and errno under kProbeTag.
    // The device runs with /proc, as on a device (the socket file's mode
    // is set through /proc/self/fd when the umask narrowed it).
    void startHeld(SensorSandbox& box, bool direct) {
        int fds[2];
        ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
        goWrite = fds[1];
        const int goRead = fds[0];
        box.box().makeDir("/proc", 0555);
        box.start([goRead, direct](ExternalSensorInterface& d) {
            if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                abort();
            d.activate(0, 42, kType, 1);
            // No go (the test ended early): no probe either.
            char byte = 0;
            if (!nbio::readFully(goRead, &byte, 1) || !direct) return;
            errno = 0;
            int made = static_cast<ExternalSensorEventPollingDevice&>(d).createListener(
                sensortest::kSocketInside);
            const int error = errno;
            __android_log_print(ANDROID_LOG_INFO, kProbeTag, "%d %d", made, error);
            if (made >= 0) close(made);
        });
        close(goRead);
    }

    void go() {
        ASSERT_EQ(1, write(goWrite, "g", 1));
        close(goWrite);
        goWrite = -1;
    }

    // Connects and sends the stop record until the device delivers it
    // (a connection queued on a listener that was then closed is lost).
    static bool deliverStop(SensorSandbox& box) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            Peer peer;
            if (!peer.connect(box.socketPath(), 5000)) continue;
            if (!peer.sendRecord(makeRecord(kType, 5, 1, true))) continue;
            Delivered got;
            if (box.nextEvent(got, 1500)) return got.event.sensor == 42;
        }
        return false;
    }

    void failAndKillEachCall(const std::vector<std::string>& base);

    // base and one more injection.
    static std::vector<std::string> with(std::vector<std::string> base, const std::string& inject) {
        base.push_back("-e");
        base.push_back(inject);
        return base;
    }
    static bool injectedByBase(const std::vector<std::string>& base, const std::string& name) {
        for (const std::string& arg : base)
            if (arg.rfind("inject=" + name + ":", 0) == 0) return true;
        return false;
    }

    int goWrite = -1;
};

// Fails each call of the setup in turn, and kills the device as it enters
// each, with strace given base as well each time (faults every run has);
// the calls base injects into are not failed once more.
void SensorListenerFaults::failAndKillEachCall(const std::vector<std::string>& base) {
    // An uninterrupted run, traced: the calls of the setup and the state
    // every other run must end in.
    std::vector<TracedCall> calls;
    std::vector<Entry> reference;
    // As for the faults below, a trace strace was not yet ready for is
    // taken again (at most three times).
    std::string why = "not traced";
    for (int attempt = 0; attempt < 3 && !why.empty(); ++attempt) {
        SensorSandbox box;
        startHeld(box, false);
        nbtest::StraceAttachment tracer;
        const std::string trace = box.box().hostPath("/trace");
        why = tracer.attach(box.pid(), trace, base);
        if (!why.empty()) GTEST_SKIP() << why;
        go();
        ASSERT_TRUE(deliverStop(box));
        ASSERT_EQ("", box.finish());
        tracer.finish();
        calls.clear();
        setupCalls(readFile(trace), calls, why);
        unlink(trace.c_str());
        reference = listData(box);
    }
    ASSERT_EQ("", why);
    ASSERT_EQ(1u, reference.size()) << describe(reference);
    EXPECT_EQ((Entry{"com.nimbara.sensor.sock", 's', 0660, 1000, 3001}), reference[0]);
    ASSERT_GE(calls.size(), 8u);

    int faults = 0, faultsSurvived = 0, kills = 0, killsSurvived = 0;
    for (const TracedCall& call : calls) {
        if (injectedByBase(base, call.name)) continue;
        const Expectation expected = expectationFor(call);
        const std::string when = ":when=" + std::to_string(call.occurrence);
        // Failing: once with the library's own call (its result and errno),
        // once inside poll() (its log line); each run must then go on to a
        // working socket.
        for (bool direct : {true, false}) {
            if (direct && !call.inCreateListener) continue;
            SCOPED_TRACE(call.line + (direct ? " (createListener)" : " (poll)"));
            ++faults;
            // strace can be named the tracer a moment before it traces
            // calls, so a run whose trace shows no injection is tried again
            // (at most three times) before it counts.
            bool delivered = false, injected = false;
            std::string ended, traced;
            std::vector<Entry> state;
            std::vector<sensortest::Logged> logs;
            for (int attempt = 0; attempt < 3 && !injected; ++attempt) {
                SensorSandbox box;
                startHeld(box, direct);
                nbtest::StraceAttachment tracer;
                const std::string trace = box.box().hostPath("/trace");
                ASSERT_EQ("",
                          tracer.attach(box.pid(), trace,
                                        with(base, "inject=" + call.name + ":error=" +
                                                       strerrorname_np(expected.error) + when)));
                go();
                delivered = deliverStop(box);
                ended = box.finish();
                tracer.finish();
                traced = readFile(trace);
                unlink(trace.c_str());
                state = listData(box);
                logs = box.logs();
                injected = traced.find("(INJECTED)") != std::string::npos;
            }

            bool ok = true;
            ok &= injected;
            EXPECT_TRUE(injected) << "the fault did not happen";
            ok &= ended.empty() && delivered && state == reference;
            EXPECT_EQ("", ended) << "the device must not crash";
            EXPECT_TRUE(delivered) << "a later setup must work";
            EXPECT_EQ(describe(reference), describe(state));
            std::string probe;
            size_t failureLines = 0;
            for (const sensortest::Logged& line : logs) {
                if (line.hasTag) probe = line.text;
                if (line.text.rfind("Cannot ", 0) == 0) {
                    ++failureLines;
                    ok &= line.text == expected.line && line.prio == ANDROID_LOG_ERROR;
                    EXPECT_EQ(expected.line, line.text);
                    EXPECT_EQ(ANDROID_LOG_ERROR, line.prio);
                }
            }
            if (direct) {
                const std::string want =
                    expected.result == 0
                        ? ""
                        : std::to_string(expected.result) + " " + std::to_string(expected.error);
                if (want.empty()) {
                    ok &= !probe.empty() && probe[0] != '-';
                    EXPECT_FALSE(probe.empty() || probe[0] == '-') << probe;
                } else {
                    ok &= probe == want;
                    EXPECT_EQ(want, probe) << "result and errno of createListener";
                }
                ok &= failureLines == 0;
                EXPECT_EQ(0u, failureLines);
            } else {
                const size_t wanted = expected.line.empty() ? 0 : 1;
                ok &= failureLines == wanted;
                EXPECT_EQ(wanted, failureLines);
            }
            if (!ok) printf("trace of the failed run:\n%s\n", traced.c_str());
            faultsSurvived += ok;
        }

        // Killed as it enters the call; the next run, on the same tree,
        // must end as the uninterrupted one did.
        {
            SCOPED_TRACE(call.line + " (killed)");
            ++kills;
            SensorSandbox box;
            std::string killed;
            // As above: a kill the tracer was not yet ready to deliver is
            // tried again, on the same tree, before it counts.
            for (int attempt = 0; attempt < 3 && killed != "sandboxed child killed by signal 9";
                 ++attempt) {
                startHeld(box, false);
                nbtest::StraceAttachment tracer;
                const std::string trace = box.box().hostPath("/trace");
                ASSERT_EQ("", tracer.attach(
                                  box.pid(), trace,
                                  with(base, "inject=" + call.name + ":signal=SIGKILL" + when)));
                go();
                killed = box.finish();
                tracer.finish();
                unlink(trace.c_str());
            }
            EXPECT_EQ("sandboxed child killed by signal 9", killed);

            box.start([](ExternalSensorInterface& d) { d.activate(0, 42, kType, 1); });
            const bool delivered = deliverStop(box);
            const std::string ended = box.finish();
            const std::vector<Entry> state = listData(box);
            EXPECT_TRUE(delivered);
            EXPECT_EQ("", ended);
            EXPECT_EQ(describe(reference), describe(state));
            killsSurvived += killed == "sandboxed child killed by signal 9" && delivered &&
                             ended.empty() && state == reference;
        }
    }
    printf(
        "listener setup: %zu calls; faults tried %d, survived %d; kill points tried %d, "
        "survived %d\n",
        calls.size(), faults, faultsSurvived, kills, killsSurvived);
    RecordProperty("faults_tried", faults);
    RecordProperty("faults_survived", faultsSurvived);
    RecordProperty("kill_points_tried", kills);
    RecordProperty("kill_points_survived", killsSurvived);
}

TEST_F(SensorListenerFaults, EachCallOfTheSetupFailingOrKilledLeavesAWorkingSocket) {
    failAndKillEachCall({});
}

// Where the kernel does not hand the bound file over, the device asks its
// socket diagnostics which file it is: each of those calls too.
TEST_F(SensorListenerFaults, EachCallOfTheSetupWithoutSiocunixfileFailingOrKilledLeavesASocket) {
    failAndKillEachCall({"-e", "inject=ioctl:error=ENOTTY"});
}

// Whoever may write the folder can put another file at the path right after
// the device's bind made its socket there, before the device gives that
// socket its rights: a hard link of another daemon's root-only socket
// (which anyone may make where fs.protected_hardlinks is 0, done here by
// the test as root), or a socket moved in from elsewhere. strace holds the
// device for 300 ms after its bind, the swap is made then, and the other
// socket must keep its owner and mode, whether the kernel hands the device
// its file (SIOCUNIXFILE) or the device must ask which file it is.
TEST_F(SensorListenerFaults, ASocketSwappedInRightAfterTheBindNeverGetsItsRights) {
    enum Swap { kHardLink, kMovedIn, kOwnLinked };
    struct Case {
        const char* what;
        Swap swap;
        bool ioctlMissing;
    };
    const Case cases[] = {
        {"a hard link, the file handed over by the kernel", kHardLink, false},
        {"a socket moved in, the file handed over by the kernel", kMovedIn, false},
        {"a hard link, no SIOCUNIXFILE", kHardLink, true},
        {"a socket moved in, no SIOCUNIXFILE", kMovedIn, true},
        // Not swapped: the device's own socket given a second name, which
        // would carry the rights given to it.
        {"the device's socket linked to another name", kOwnLinked, false},
        {"the device's socket linked to another name, no SIOCUNIXFILE", kOwnLinked, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SensorSandbox box;
        // The other daemon's socket, root's alone, held open so that its
        // rights can be read whatever becomes of its names.
        const std::string other =
            box.box().hostPath(c.swap == kMovedIn ? "/data/o.sock" : "/other.sock");
        const int otherSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(otherSocket, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, other.c_str(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(0,
                  bind(otherSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
        ASSERT_EQ(0, chmod(other.c_str(), 0600));
        const int otherFile = open(other.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        ASSERT_GE(otherFile, 0);

        startHeld(box, false);
        nbtest::StraceAttachment tracer;
        const std::string trace = box.box().hostPath("/trace");
        std::vector<std::string> extra = {"-e", "inject=bind:delay_exit=300000"};
        if (c.ioctlMissing) {
            extra.push_back("-e");
            extra.push_back("inject=ioctl:error=ENOTTY");
        }
        ASSERT_EQ("", tracer.attach(box.pid(), trace, extra));
        go();
        const std::string path = box.socketPath();
        struct stat st {};
        for (int i = 0; i < 5000 && !(lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)); ++i)
            sensortest::sleepMs(1);
        ASSERT_TRUE(S_ISSOCK(st.st_mode)) << "the device never bound";
        const std::string link = box.box().hostPath("/data/link");
        if (c.swap == kHardLink) {
            ASSERT_EQ(0, ::link(other.c_str(), link.c_str()));
            ASSERT_EQ(0, rename(link.c_str(), path.c_str()));
        } else if (c.swap == kMovedIn) {
            ASSERT_EQ(0, rename(other.c_str(), path.c_str()));
        } else {
            ASSERT_EQ(0, ::link(path.c_str(), link.c_str()));
        }

        EXPECT_TRUE(deliverStop(box)) << "a later setup must work";
        EXPECT_EQ("", box.finish());
        tracer.finish();
        const std::string traced = readFile(trace);
        unlink(trace.c_str());
        EXPECT_NE(std::string::npos, traced.find("(DELAYED)")) << traced;
        EXPECT_EQ(c.ioctlMissing, traced.find("(INJECTED)") != std::string::npos);
        EXPECT_GE(box.countLogs("Cannot listen: -2"), 1u) << "the swap went unnoticed";

        if (c.swap == kOwnLinked) {
            ASSERT_EQ(0, lstat(link.c_str(), &st));
            EXPECT_EQ(0u, st.st_uid) << "a socket with a second name got its rights";
        }
        ASSERT_EQ(0, fstat(otherFile, &st));
        EXPECT_EQ(0u, st.st_uid);
        EXPECT_EQ(0u, st.st_gid);
        EXPECT_EQ(0600u, st.st_mode & 07777);
        close(otherFile);
        close(otherSocket);
    }
}

// On a device the socket's folder belongs to `system`. A process running as
// `system` that swaps every name in it for a link to a root-only file, over
// and over, must never get that file's owner or mode changed.
TEST(SensorListenerRace, NamesSwappedForLinksNeverReachAnotherFile) {
    NBTEST_REQUIRE_SANDBOX();
    SensorSandbox box;
    const std::string folder = box.box().hostPath("/data");
    ASSERT_EQ(0, chown(folder.c_str(), 1000, 1000));
    const std::string victim = box.box().hostPath("/victim");
    box.box().writeFile("/victim", "root only");
    ASSERT_EQ(0, chmod(victim.c_str(), 0600));

    // The device keeps racing until the racer has swapped this many names:
    // on a loaded machine that takes longer, up to kRaceMs.
    constexpr long kSwaps = 101;
    constexpr int kRaceMs = 30000;
    nbtest::SharedCounter swapped;
    ASSERT_TRUE(swapped.valid());
    int stopFds[2];
    ASSERT_EQ(0, pipe2(stopFds, O_CLOEXEC));
    fflush(nullptr);
    pid_t racer = fork();
    ASSERT_GE(racer, 0);
    if (racer == 0) {
        close(stopFds[1]);
        if (setresgid(1000, 1000, 1000) != 0 || setresuid(1000, 1000, 1000) != 0) _exit(10);
        fcntl(stopFds[0], F_SETFL, O_NONBLOCK);
        char byte;
        // Relative, so the link leads to the file both inside the device's
        // chroot and outside it.
        const char* target = "../victim";
        while (read(stopFds[0], &byte, 1) < 0 && errno == EAGAIN) {
            DIR* dir = opendir(folder.c_str());
            if (dir == nullptr) _exit(11);
            // The path, a name the device once set its socket up under, and
            // whatever else is there.
            std::vector<std::string> names = {".com.nimbara.sensor.soc", "com.nimbara.sensor.sock"};
            while (dirent* entry = readdir(dir))
                if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                    names.push_back(entry->d_name);
            closedir(dir);
            for (const std::string& name : names) {
                const std::string at = folder + "/" + name;
                struct stat st {};
                if (lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) continue;
                unlink(at.c_str());
                if (symlink(target, at.c_str()) == 0) swapped.add();
            }
        }
        _exit(0);
    }
    close(stopFds[0]);

    // The device sets up its listener again and again, as it does each
    // time a peer has gone, and gives the file its rights as a host might:
    // 3000 times or for 2 s, and on until the racer has done its part.
    box.start([&swapped](ExternalSensorInterface& d) {
        auto& device = static_cast<ExternalSensorEventPollingDevice&>(d);
        int made = 0;
        const int64_t start = sensortest::monotonicNs();
        const int64_t least = start + 2000000000LL;
        const int64_t most = start + kRaceMs * 1000000LL;
        int rounds = 0;
        for (;; ++rounds) {
            const int64_t now = sensortest::monotonicNs();
            if (now >= most) break;
            if ((rounds >= 3000 || now >= least) && swapped.value() >= kSwaps) break;
            int fd = device.createListener(sensortest::kSocketInside);
            device.ensurePermission(sensortest::kSocketInside);
            if (fd >= 0) {
                ++made;
                close(fd);
            }
        }
        __android_log_print(ANDROID_LOG_INFO, kProbeTag, "%d %d", rounds, made);
        d.activate(0, 42, kType, 1);
    });
    const std::string rounds = box.nextLogStarting("", kRaceMs + 10000);
    ASSERT_EQ(1, write(stopFds[1], "s", 1));
    close(stopFds[1]);
    int status = 0;
    ASSERT_EQ(racer, waitpid(racer, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // With the racer gone, the device comes to a working socket past the
    // links it left.
    Peer peer;
    ASSERT_TRUE(peer.connect(box.socketPath()));
    ASSERT_TRUE(peer.sendRecord(makeRecord(kType, 5, 1, true)));
    Delivered got;
    EXPECT_TRUE(box.nextEvent(got));
    EXPECT_EQ("", box.finish());

    struct stat st {};
    ASSERT_EQ(0, lstat(victim.c_str(), &st));
    EXPECT_EQ(0u, st.st_uid);
    EXPECT_EQ(0u, st.st_gid);
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ("root only", readFile(victim));
    printf("racer: %s (rounds, listeners made), %ld names swapped for links\n", rounds.c_str(),
           swapped.value());
    EXPECT_GE(swapped.value(), kSwaps)
        << "the racer swapped too few names within " << kRaceMs << " ms to show anything";
}

}  // namespace
