// Writing a whole text to a descriptor that takes it in pieces and whose
// writes a signal keeps interrupting, as a dump to a host's pipe may be.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Interrupter.h"
#include "internal/WriteFully.h"
#include "support/io/ReadAll.h"

namespace {

TEST(WriteFully, WritesATextMuchLargerThanThePipeWhileSignalsInterruptIt) {
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    std::string text(4 << 20, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    std::string received;
    std::thread reader([&] { received = nbio::readAll(fds[0]); });
    bool written = false;
    {
        nbtest::Interrupter storm(pthread_self());
        written = android::writeFully(fds[1], text.data(), text.size());
        EXPECT_GT(storm.stop(), 1);
    }
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_TRUE(written) << strerror(errno);
    EXPECT_EQ(text.size(), received.size());
    EXPECT_TRUE(text == received);
}

TEST(WriteFully, StopsAtAGoneReaderWithItsError) {
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    close(fds[0]);
    signal(SIGPIPE, SIG_IGN);
    errno = 0;
    EXPECT_FALSE(android::writeFully(fds[1], "abc", 3));
    EXPECT_EQ(EPIPE, errno);
    close(fds[1]);
}

}  // namespace
