// The read, write and send loops of the I/O support, through real pipes
// and socket pairs: short transfers, interrupting signals, end of file and
// a peer that has gone.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Interrupter.h"
#include "support/io/ReadAll.h"
#include "support/io/ReadFully.h"
#include "support/io/SendAll.h"
#include "support/io/WaitForChild.h"
#include "support/io/WriteAll.h"

namespace {

// Bytes that differ from position to position, so that a lost or doubled
// piece shows.
std::string pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
    return text;
}

// A pipe (or socket pair) closed on the way out.
struct Ends {
    int fds[2] = {-1, -1};
    ~Ends() {
        closeReader();
        closeWriter();
    }
    int reader() const { return fds[0]; }
    int writer() const { return fds[1]; }
    void closeReader() {
        if (fds[0] >= 0) close(fds[0]);
        fds[0] = -1;
    }
    void closeWriter() {
        if (fds[1] >= 0) close(fds[1]);
        fds[1] = -1;
    }
};

// A pipe whose buffer is one page, so that larger writes go in pieces.
void smallPipe(Ends& ends) {
    ASSERT_EQ(0, pipe2(ends.fds, O_CLOEXEC));
    ASSERT_EQ(4096, fcntl(ends.writer(), F_SETPIPE_SZ, 4096));
}

// A stream socket pair with send and receive buffers as small as allowed.
void smallSocketPair(Ends& ends) {
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.fds));
    const int small = 4096;
    for (int fd : ends.fds) {
        ASSERT_EQ(0, setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small)));
        ASSERT_EQ(0, setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)));
    }
}

// A reader that starts late and takes little at a time, so the writer
// blocks again and again on a full buffer (small reads are enough for
// that; no pause between them).
std::string slowlyReadAll(int fd) {
    return nbio::readAllSlowly(fd, std::chrono::milliseconds(50), 1000,
                               std::chrono::microseconds(0));
}

TEST(WriteAll, PushesAPayloadMuchLargerThanThePipeWhileSignalsInterruptIt) {
    Ends pipe;
    smallPipe(pipe);
    const std::string payload = pattern(1 << 20);
    std::string received;
    std::thread reader([&] { received = slowlyReadAll(pipe.reader()); });
    nbtest::Interrupter storm(pthread_self());
    EXPECT_TRUE(nbio::writeAll(pipe.writer(), payload.data(), payload.size()));
    const int signals = storm.stop();
    pipe.closeWriter();
    reader.join();
    EXPECT_GT(signals, 0);
    EXPECT_EQ(payload.size(), received.size());
    EXPECT_TRUE(payload == received) << "the bytes arrived changed";
}

TEST(SendAll, PushesAPayloadMuchLargerThanTheSocketWhileSignalsInterruptIt) {
    Ends pair;
    smallSocketPair(pair);
    const std::string payload = pattern(1 << 20);
    std::string received;
    std::thread reader([&] { received = slowlyReadAll(pair.reader()); });
    nbtest::Interrupter storm(pthread_self());
    EXPECT_TRUE(nbio::sendAll(pair.writer(), payload.data(), payload.size()));
    const int signals = storm.stop();
    pair.closeWriter();
    reader.join();
    EXPECT_GT(signals, 0);
    EXPECT_EQ(payload.size(), received.size());
    EXPECT_TRUE(payload == received) << "the bytes arrived changed";
}

TEST(ReadAll, TakesEverythingUpToTheEndWhileSignalsInterruptIt) {
    Ends pipe;
    smallPipe(pipe);
    const std::string payload = pattern(300000);
    std::thread writer([&] {
        // The reader waits on an empty pipe first, then on one that keeps
        // running dry.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (size_t at = 0; at < payload.size(); at += 3000) {
            const size_t piece = std::min<size_t>(3000, payload.size() - at);
            if (!nbio::writeAll(pipe.writer(), payload.data() + at, piece)) break;
            if (at % 30000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        pipe.closeWriter();
    });
    nbtest::Interrupter storm(pthread_self());
    const std::string received = nbio::readAll(pipe.reader());
    const int signals = storm.stop();
    // Whatever readAll left (it should be nothing) lets the writer finish.
    const std::string left = slowlyReadAll(pipe.reader());
    writer.join();
    EXPECT_EQ(0u, left.size()) << "bytes left unread";
    EXPECT_GT(signals, 0);
    EXPECT_EQ(payload.size(), received.size());
    EXPECT_TRUE(payload == received) << "the bytes read changed";
}

TEST(ReadAll, GivesNothingForAnEmptyPipeAndForABadDescriptor) {
    Ends pipe;
    ASSERT_EQ(0, pipe2(pipe.fds, O_CLOEXEC));
    pipe.closeWriter();
    EXPECT_EQ("", nbio::readAll(pipe.reader()));

    errno = 0;
    EXPECT_EQ("", nbio::readAll(-1));
    EXPECT_EQ(EBADF, errno);
}

TEST(ReadAll, ReadsFromWhereTheDescriptorStands) {
    Ends pipe;
    ASSERT_EQ(0, pipe2(pipe.fds, O_CLOEXEC));
    ASSERT_TRUE(nbio::writeAll(pipe.writer(), "headbody", 8));
    pipe.closeWriter();
    char head[4];
    ASSERT_TRUE(nbio::readFully(pipe.reader(), head, sizeof(head)));
    EXPECT_EQ("head", std::string(head, sizeof(head)));
    EXPECT_EQ("body", nbio::readAll(pipe.reader()));
}

// readFully against a writer that hands over the bytes one at a time (so
// every read is short) and then closes.
TEST(ReadFully, WaitsForAllBytesAndFailsAtAnEarlyEnd) {
    struct Case {
        const char* name;
        size_t written;
        size_t wanted;
        bool whole;
    };
    const Case cases[] = {
        {"exactly what is written", 40, 40, true},
        {"less than is written", 40, 17, true},
        {"more than is written", 40, 41, false},
        {"something from nothing", 0, 8, false},
        {"nothing", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ends pipe;
        ASSERT_EQ(0, pipe2(pipe.fds, O_CLOEXEC));
        const std::string payload = pattern(c.written);
        std::thread writer([&] {
            for (char byte : payload) {
                if (!nbio::writeAll(pipe.writer(), &byte, 1)) break;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            pipe.closeWriter();
        });
        std::vector<char> buffer(c.wanted + 1, '\x7f');
        EXPECT_EQ(c.whole, nbio::readFully(pipe.reader(), buffer.data(), c.wanted));
        writer.join();
        const size_t got = std::min(c.written, c.wanted);
        EXPECT_EQ(payload.substr(0, got), std::string(buffer.data(), got));
        EXPECT_EQ('\x7f', buffer[c.wanted]) << "written past the end";
        EXPECT_EQ(payload.substr(got), nbio::readAll(pipe.reader())) << "the rest was lost";
    }
}

// Runs body in a forked child with SIGPIPE at its default (ending the
// process) or ignored; body's result is the child's exit status.
int statusOfChild(bool ignoreSigpipe, int (*body)()) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
        _exit(body());
    }
    return pid < 0 ? -1 : nbio::waitForChild(pid);
}

TEST(SendAll, AGonePeerIsAnErrorNotSigpipe) {
    const int status = statusOfChild(false, [] {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 10;
        close(pair[1]);
        const std::string payload = pattern(100000);
        if (nbio::sendAll(pair[0], payload.data(), payload.size())) return 11;
        return errno == EPIPE ? 0 : 12;
    });
    ASSERT_NE(-1, status);
    EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << WEXITSTATUS(status);
}

TEST(WriteAll, StopsAtAGoneReaderWithItsError) {
    // A pipe raises SIGPIPE; with it ignored, as the programs that write
    // pipes do, the write fails with EPIPE.
    const int status = statusOfChild(true, [] {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return 10;
        close(fds[0]);
        if (nbio::writeAll(fds[1], "lost", 4)) return 11;
        return errno == EPIPE ? 0 : 12;
    });
    ASSERT_NE(-1, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    errno = 0;
    EXPECT_FALSE(nbio::writeAll(-1, "x", 1));
    EXPECT_EQ(EBADF, errno);
    EXPECT_TRUE(nbio::writeAll(-1, "", 0)) << "nothing to write is no failure";
}

}  // namespace
