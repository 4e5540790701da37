// One preparation in the device sandbox, as a program of its own so that a
// tracer can run it and make its system calls fail or kill it at a chosen
// call: nbfunc_dual_prepare ROOT PACKAGE UID GID. It enters the sandbox at
// ROOT, records the call's log lines and mounts as Device::run() does, and
// exits with 0 (1 when the sandbox or the recording failed). The markers
// around the call let a trace tell the preparation's calls from the rest.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

#include "DeviceSandbox.h"
#include "dualinstance/DualInstance.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s ROOT PACKAGE UID GID\n", argv[0]);
        return 2;
    }
    std::string failure = nbtest::ChrootSandbox::enter(argv[1]);
    if (failure.empty() && mount("proc", "/proc", "proc", 0, nullptr) != 0) {
        failure = dualtest::errnoText("mounting /proc");
    }
    if (failure.empty()) {
        const unsigned uid = static_cast<unsigned>(strtoul(argv[3], nullptr, 10));
        const unsigned gid = static_cast<unsigned>(strtoul(argv[4], nullptr, 10));
        failure = dualtest::recordCall([&] {
            faccessat(AT_FDCWD, "/nbtest-prepare-begin", F_OK, 0);
            prepareDualInstance(1, argv[2], uid, gid);
            faccessat(AT_FDCWD, "/nbtest-prepare-end", F_OK, 0);
        });
    }
    if (!failure.empty()) {
        fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    return 0;
}
