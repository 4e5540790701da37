#include "support/sandbox/ChrootSandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/io/ReadAll.h"
#include "support/io/WaitForChild.h"
#include "support/io/WriteAll.h"

namespace nbtest {

namespace {

[[noreturn]] void die(const std::string& what) {
    fprintf(stderr, "ChrootSandbox: %s: %s\n", what.c_str(), strerror(errno));
    abort();
}

}  // namespace

ChrootSandbox::ChrootSandbox() {
    std::string base = (std::filesystem::temp_directory_path() / "nbfunc-root-XXXXXX").string();
    if (mkdtemp(&base[0]) == nullptr) die("mkdtemp");
    chmod(base.c_str(), 0755);
    mRoot = base;
}

ChrootSandbox::~ChrootSandbox() {
    if (mChild > 0) wait(1);
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);
}

std::string ChrootSandbox::enter(const std::string& root) {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("making mounts private: ") + strerror(errno);
    // On a device "/" is a mount point; binding the root onto itself makes it
    // one here too, so code that changes the propagation of "/" works as it
    // would there.
    if (mount(root.c_str(), root.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return std::string("binding the root onto itself: ") + strerror(errno);
    if (chroot(root.c_str()) != 0) return std::string("chroot: ") + strerror(errno);
    if (chdir("/") != 0) return std::string("chdir: ") + strerror(errno);
    return "";
}

std::string ChrootSandbox::unavailableReason() {
    static const std::string reason = [] {
        if (geteuid() != 0)
            return std::string("needs root to unshare a mount namespace and chroot");
        ChrootSandbox probe;
        std::string why = probe.run([] { return std::string(); }, 10);
        return why.empty() ? why : "sandbox unavailable here: " + why;
    }();
    return reason;
}

void ChrootSandbox::makeDir(const std::string& inside, mode_t mode) const {
    std::error_code error;
    std::filesystem::create_directories(hostPath(inside), error);
    if (error) die("making " + inside);
    chmod(hostPath(inside).c_str(), mode);
}

void ChrootSandbox::writeFile(const std::string& inside, const std::string& content) const {
    std::filesystem::path path(hostPath(inside));
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) die("writing " + inside);
}

void ChrootSandbox::makeSymlink(const std::string& target, const std::string& inside) const {
    std::filesystem::path path(hostPath(inside));
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (symlink(target.c_str(), path.c_str()) != 0) die("linking " + inside);
}

pid_t ChrootSandbox::start(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) die("pipe");
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        close(fds[0]);
        std::string failure = enter(mRoot);
        if (failure.empty()) failure = body();
        nbio::writeAll(fds[1], failure.data(), failure.size());
        _exit(failure.empty() ? 0 : 1);
    }
    close(fds[1]);
    mChild = pid;
    mResultFd = fds[0];
    return pid;
}

std::string ChrootSandbox::wait(int timeoutSeconds) {
    if (mChild <= 0) return "no child started";
    int status = 0;
    bool timedOut = false;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        pid_t done = waitpid(mChild, &status, WNOHANG);
        if (done == mChild) break;
        if (done < 0 && errno != EINTR) return "waitpid failed";
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= timeoutSeconds) {
            kill(mChild, SIGKILL);
            status = nbio::waitForChild(mChild);
            timedOut = true;
            break;
        }
        usleep(2000);
    }
    mChild = -1;

    std::string failure = nbio::readAll(mResultFd);
    close(mResultFd);
    mResultFd = -1;

    if (timedOut) return "sandboxed child timed out" + (failure.empty() ? "" : ": " + failure);
    if (WIFSIGNALED(status))
        return "sandboxed child killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && failure.empty())
        return "sandboxed child exited with " + std::to_string(WEXITSTATUS(status));
    return failure;
}

}  // namespace nbtest
