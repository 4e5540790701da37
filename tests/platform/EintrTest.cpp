// The library's EINTR retry, on a call that blocks while a signal whose
// handler is installed without SA_RESTART keeps interrupting it.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Interrupter.h"
#include "internal/Eintr.h"

namespace {

TEST(RetryOnEintr, CallsAgainEachTimeASignalInterruptsTheCall) {
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    int calls = 0;
    ssize_t got = 0;
    char byte = 0;
    {
        nbtest::Interrupter storm(pthread_self());
        // The byte comes after about 200 signals.
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(1, write(fds[1], "x", 1));
        });
        got = android::retryOnEintr([&] {
            ++calls;
            return read(fds[0], &byte, 1);
        });
        writer.join();
        EXPECT_GT(storm.stop(), 1);
    }
    EXPECT_EQ(1, got) << strerror(errno);
    EXPECT_EQ('x', byte);
    EXPECT_GT(calls, 2) << "the read was not interrupted more than once";
    close(fds[0]);
    close(fds[1]);
}

TEST(RetryOnEintr, GivesBackAnyOtherFailureWithItsError) {
    int calls = 0;
    errno = 0;
    EXPECT_EQ(-1, android::retryOnEintr([&] {
        ++calls;
        return read(-1, nullptr, 0);
    }));
    EXPECT_EQ(EBADF, errno);
    EXPECT_EQ(1, calls);
}

}  // namespace
