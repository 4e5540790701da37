// Runs code against fixed system paths ("/system/etc/...", "/data/...")
// without touching the machine's own: a temporary folder is laid out like
// the device's root, and the code runs in a forked child that has its own
// mount namespace (every mount made private first) and is chrooted into
// that folder. Mounts the child makes vanish with it.
//
// The child cannot use gtest assertions; its body returns "" on success or
// a description of what went wrong, which wait() hands back to the test.
//
//   NBTEST_REQUIRE_SANDBOX();
//   ChrootSandbox box;
//   box.writeFile("/system/etc/profile", "text\n");
//   EXPECT_EQ("", box.run([] { return readProfile() ? "" : "not read"; }));
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace nbtest {

class ChrootSandbox {
public:
    ChrootSandbox();   // makes an empty root under the temporary folder
    ~ChrootSandbox();  // removes it
    ChrootSandbox(const ChrootSandbox&) = delete;
    ChrootSandbox& operator=(const ChrootSandbox&) = delete;

    // "" when this machine lets a child unshare its mount namespace and
    // chroot (root and a kernel with mount namespaces), else why not.
    static std::string unavailableReason();

    // What the child does before its body: unshares the mount namespace,
    // makes every mount private, binds root onto itself (so that "/" is a
    // mount point inside, as on a device) and chroots into it. "" or what failed.
    // For programs that fork their own sandboxed children (the benchmarks).
    static std::string enter(const std::string& root);

    const std::string& root() const { return mRoot; }
    // The path, outside the sandbox, of a path as the child sees it.
    std::string hostPath(const std::string& inside) const { return mRoot + inside; }

    // Layout helpers; parents are made as needed. They abort the test
    // program on failure, since nothing sensible can follow.
    void makeDir(const std::string& inside, mode_t mode = 0755) const;
    void writeFile(const std::string& inside, const std::string& content) const;
    void makeSymlink(const std::string& target, const std::string& inside) const;

    // Starts body in the sandboxed child; returns its pid.
    pid_t start(const std::function<std::string()>& body);
    // Waits for the child started last, killing it after timeoutSeconds.
    // Returns "" when the body returned "", else what failed.
    std::string wait(int timeoutSeconds = 30);
    std::string run(const std::function<std::string()>& body, int timeoutSeconds = 30) {
        start(body);
        return wait(timeoutSeconds);
    }

private:
    std::string mRoot;
    pid_t mChild = -1;
    int mResultFd = -1;
};

}  // namespace nbtest

// Skips the current test, with the reason, where sandboxes cannot run.
#define NBTEST_REQUIRE_SANDBOX()                                                 \
    do {                                                                         \
        std::string nbtestReason = ::nbtest::ChrootSandbox::unavailableReason(); \
        if (!nbtestReason.empty()) GTEST_SKIP() << nbtestReason;                 \
    } while (0)
