// Waiting for forked children: how they ended, and waits that signals
// interrupt.
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Interrupter.h"
#include "support/io/WaitForChild.h"

namespace {

TEST(WaitForChild, ReportsHowTheChildEnded) {
    struct Case {
        const char* name;
        int exitCode;  // -1: the child kills itself with SIGKILL
    };
    for (const Case& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"killed", -1}}) {
        SCOPED_TRACE(c.name);
        fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (c.exitCode < 0) raise(SIGKILL);
            _exit(c.exitCode);
        }
        const int status = nbio::waitForChild(pid);
        if (c.exitCode < 0) {
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
            EXPECT_EQ(SIGKILL, WTERMSIG(status));
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
            EXPECT_EQ(c.exitCode, WEXITSTATUS(status));
        }
        errno = 0;
        EXPECT_EQ(-1, nbio::waitForChild(pid)) << "reaped twice";
        EXPECT_EQ(ECHILD, errno);
    }
}

TEST(WaitForChild, GoesOnWaitingWhileSignalsInterruptTheWait) {
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        usleep(150000);
        _exit(7);
    }
    nbtest::Interrupter storm(pthread_self());
    const int status = nbio::waitForChild(pid);
    EXPECT_GT(storm.stop(), 0);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(7, WEXITSTATUS(status));
}

TEST(WaitForChild, ANonChildIsAnError) {
    errno = 0;
    EXPECT_EQ(-1, nbio::waitForChild(getpid()));
    EXPECT_EQ(ECHILD, errno);
}

}  // namespace
