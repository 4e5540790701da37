// The device's layout in a sandbox for prepareDualInstance() and
// cloneByFullPath(): each run happens in a forked child that has its own
// mount namespace and is chrooted into a temporary root laid out like the
// device. The child records the log lines and the mounts the call added
// (from /proc/self/mountinfo) into files of that root; the test reads them,
// and what landed on disk, from outside.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dualinstance/DualInstance.h"
#include "support/io/BesideThisProgram.h"
#include "support/io/WaitForChild.h"
#include "support/logcapture/LogCapture.h"
#include "support/sandbox/ChrootSandbox.h"

namespace dualtest {

using nbtest::LogLine;

inline constexpr int kInfo = 4;
inline constexpr int kWarn = 5;
inline constexpr int kError = 6;
inline constexpr unsigned kUid = 10123;
inline constexpr unsigned kGid = 10124;
inline const std::string kPackage = "alpha.notes";
inline const std::string kData = "/data/data/alpha.notes";
inline const std::string kStorage = "/storage/emulated/0";
inline const std::string kLibTarget = "/data/app/alpha.notes-1/lib/arm64";

inline LogLine info(const std::string& text) { return {kInfo, "NBFunc", text}; }
inline LogLine warn(const std::string& text) { return {kWarn, "NBFunc", text}; }
inline LogLine error(const std::string& text) { return {kError, "NBFunc", text}; }
inline LogLine cloneLine(const std::string& folder) {
    return info("clone " + folder + "," + folder + "_cloned");
}

inline std::string errnoText(const std::string& what) { return what + ": " + strerror(errno); }

// One mount of this process's namespace: its source as seen from its file
// system's root, and where it is mounted.
struct MountEntry {
    std::string root;
    std::string point;
};

inline std::vector<MountEntry> readMountInfo() {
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

inline bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// Clears CAP_SYS_ADMIN from the effective set, so that unshare fails.
inline std::string dropSysAdmin() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return errnoText("capget");
    data[CAP_SYS_ADMIN / 32].effective &= ~(1u << (CAP_SYS_ADMIN % 32));
    if (syscall(SYS_capset, &header, data) != 0) return errnoText("capset");
    if (unshare(CLONE_NEWNS) == 0) return "unshare still succeeds without CAP_SYS_ADMIN";
    return "";
}

// Makes a folder and everything under it read-only in this namespace.
inline std::string makeReadOnly(const std::string& folder) {
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return errnoText("bind " + folder);
    if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        return errnoText("remount " + folder);
    }
    return "";
}

// Binds made before the call, as the caller's own mounts: each line of
// /nbtest/bind-before is "SOURCE TARGET" (paths inside the sandbox).
inline std::string bindBefore() {
    std::ifstream in("/nbtest/bind-before");
    std::string source, target;
    while (in >> source >> target) {
        if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return errnoText("binding " + source + " on " + target);
    }
    return "";
}

// Runs call inside a sandbox and records its log lines in /nbtest/log and
// the mounts it added in /nbtest/mounts, for Device to read from outside.
inline std::string recordCall(const std::function<void()>& call) {
    const std::string bound = bindBefore();
    if (!bound.empty()) return bound;
    // Mounts are told by source and mount point, not by id: the namespace
    // call gives every copied mount a new id.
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
        return "recording the run failed";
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
            std::string failure = recordCall(call);
            if (!failure.empty()) return failure;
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

    // Every entry under the root apart from the recording folders, with its
    // kind, mode, owner and link target: what a run leaves on disk.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> entries;
        for (const std::string& path : tree()) {
            struct stat st = {};
            lstat(box.hostPath(path).c_str(), &st);
            std::ostringstream text;
            text << std::oct << st.st_mode << std::dec << " " << st.st_uid << ":" << st.st_gid;
            if (S_ISLNK(st.st_mode)) text << " -> " << linkTarget(path);
            if (S_ISREG(st.st_mode)) text << " " << st.st_size;
            entries[path] = text.str();
        }
        return entries;
    }

    // Runs program (the sandboxed preparation, PrepareInSandbox.cpp) on this
    // root for package, behind prefix (a tracer that injects faults, say).
    // failure says how the program ended when it did not exit with 0.
    CallRecord runProgram(const std::vector<std::string>& prefix, const std::string& program,
                          const std::string& name, unsigned uid = kUid, unsigned gid = kGid) {
        unlink(box.hostPath("/nbtest/log").c_str());
        unlink(box.hostPath("/nbtest/mounts").c_str());
        std::vector<std::string> args = prefix;
        for (const std::string& arg : {nbio::besideThisProgram(program), box.root(), name,
                                       std::to_string(uid), std::to_string(gid)}) {
            args.push_back(arg);
        }
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        CallRecord result;
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            // LeakSanitizer cannot work in a traced program and would fail
            // it at exit; the untraced runs still check for leaks.
            if (!prefix.empty()) {
                const char* options = getenv("ASAN_OPTIONS");
                std::string all = options ? std::string(options) + ":" : std::string();
                setenv("ASAN_OPTIONS", (all + "detect_leaks=0").c_str(), 1);
            }
            execvp(argv[0], argv.data());
            _exit(127);
        }
        const int status = nbio::waitForChild(pid);
        if (status == -1) {
            result.failure = "could not be waited for";
        } else if (WIFSIGNALED(status)) {
            result.failure = "killed by signal " + std::to_string(WTERMSIG(status));
        } else if (WEXITSTATUS(status) != 0) {
            result.failure = "exited with " + std::to_string(WEXITSTATUS(status));
        }
        readRecords(&result);
        return result;
    }

    nbtest::ChrootSandbox box;

private:
    void readRecords(CallRecord* result) const {
        std::ifstream log(box.hostPath("/nbtest/log"));
        std::string line;
        while (std::getline(log, line)) {
            // A record is "PRIO<tab>TAG<tab>TEXT"; a line that does not
            // start so continues the text before it (a newline the library
            // let through), and stays there for the test to see.
            const size_t digits = line.find_first_not_of("0123456789");
            if (digits == 0 || digits == std::string::npos || line[digits] != '\t') {
                if (result->log.empty()) result->log.push_back({-1, "", ""});
                result->log.back().text += "\n" + line;
                continue;
            }
            std::istringstream fields(line);
            std::string prio, tag, text;
            std::getline(fields, prio, '\t');
            std::getline(fields, tag, '\t');
            std::getline(fields, text);
            result->log.push_back({atoi(prio.c_str()), tag, text});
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

inline std::string mountOf(const std::string& source, const std::string& point) {
    return source + " on " + point;
}
inline const std::string kDataMount = mountOf(kData + "/.1", kData);
inline std::string cloneMount(const std::string& folder) {
    return mountOf(folder + "_cloned", folder);
}

inline mode_t permissions(const struct stat& st) { return st.st_mode & 07777; }

}  // namespace dualtest
