// Connecting to a local stream socket that is not there yet, through real
// socket files in a temporary folder.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/io/ConnectWithDeadline.h"
#include "support/io/ReadFully.h"
#include "support/io/SendAll.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class ConnectWithDeadline : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base = (std::filesystem::temp_directory_path() / "nbfunc-io-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(&base[0]));
        folder = base;
        path = folder + "/server.sock";
    }
    void TearDown() override {
        for (int fd : {listener, connected.fd})
            if (fd >= 0) close(fd);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A socket bound to path; listening when listens is set.
    int bound(bool listens) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            (listens && listen(fd, 4) != 0)) {
            ADD_FAILURE() << "cannot make the server socket: " << strerror(errno);
        }
        return fd;
    }

    // Connects with a pause of 2 ms, counting the failed attempts.
    void connect(Clock::time_point deadline, bool keepWaiting = true) {
        connected = nbio::connectWithDeadline(path, deadline, milliseconds(2), [&] {
            ++failedAttempts;
            return keepWaiting;
        });
    }

    std::string folder;
    std::string path;
    int listener = -1;
    nbio::Connection connected;
    int failedAttempts = 0;
};

TEST_F(ConnectWithDeadline, KeepsTryingUntilTheDeadlineWhileNobodyListens) {
    struct Case {
        const char* name;
        bool makeSocket;  // a socket file, bound but not listening
        int error;
    };
    for (const Case& c :
         {Case{"no socket file", false, ENOENT}, Case{"nobody listening", true, ECONNREFUSED}}) {
        SCOPED_TRACE(c.name);
        if (c.makeSocket) listener = bound(false);
        const Clock::time_point deadline = Clock::now() + milliseconds(150);
        connect(deadline);
        EXPECT_GE(Clock::now(), deadline) << "gave up early";
        EXPECT_EQ(-1, connected.fd);
        EXPECT_EQ(c.error, connected.error) << strerror(connected.error);
        EXPECT_FALSE(connected.socketFailed);
        EXPECT_GT(failedAttempts, 1) << "no second attempt";
        if (listener >= 0) close(listener);
        listener = -1;
        unlink(path.c_str());
        failedAttempts = 0;
    }
}

TEST_F(ConnectWithDeadline, SucceedsWhenTheListenerAppearsLate) {
    std::thread server([&] {
        std::this_thread::sleep_for(milliseconds(100));
        listener = bound(true);
    });
    connect(Clock::now() + milliseconds(10000));
    server.join();
    ASSERT_GE(connected.fd, 0) << strerror(connected.error);
    EXPECT_GT(failedAttempts, 0) << "the listener was there from the start";
    EXPECT_NE(0, fcntl(connected.fd, F_GETFD) & FD_CLOEXEC);

    // The connection reaches the listener.
    const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(nbio::sendAll(connected.fd, "ping", 4));
    char got[4];
    EXPECT_TRUE(nbio::readFully(peer, got, sizeof(got)));
    EXPECT_EQ("ping", std::string(got, sizeof(got)));
    close(peer);
}

TEST_F(ConnectWithDeadline, TriesOnceWhenTheDeadlineHasPassed) {
    listener = bound(true);
    connect(Clock::now() - milliseconds(1000));
    EXPECT_GE(connected.fd, 0) << strerror(connected.error);
    close(connected.fd);
    connected.fd = -1;
    close(listener);
    listener = -1;
    unlink(path.c_str());

    connect(Clock::now() - milliseconds(1000));
    EXPECT_EQ(-1, connected.fd);
    EXPECT_EQ(ENOENT, connected.error);
    EXPECT_EQ(1, failedAttempts);
}

TEST_F(ConnectWithDeadline, OtherErrorsEndAtOnce) {
    // A path through a regular file: ENOTDIR is no reason to wait.
    std::ofstream(folder + "/file") << "x";
    path = folder + "/file/server.sock";
    connect(Clock::now() + milliseconds(60000));
    EXPECT_EQ(-1, connected.fd);
    EXPECT_EQ(ENOTDIR, connected.error) << strerror(connected.error);
    EXPECT_EQ(1, failedAttempts);
}

TEST_F(ConnectWithDeadline, KeepWaitingFalseEndsTheWait) {
    connect(Clock::now() + milliseconds(60000), false);
    EXPECT_EQ(-1, connected.fd);
    EXPECT_EQ(ENOENT, connected.error);
    EXPECT_EQ(1, failedAttempts);
}

TEST_F(ConnectWithDeadline, RefusesAPathTooLongForAnAddressRatherThanCutIt) {
    // A listener at the longest path an address holds; cut to fit, the
    // path one longer would lead to it.
    const size_t longest = sizeof(sockaddr_un::sun_path) - 1;
    ASSERT_LT(folder.size() + 1, longest);
    path = folder + "/" + std::string(longest - folder.size() - 1, 's');
    listener = bound(true);
    path += "x";
    connect(Clock::now() + milliseconds(60000));
    EXPECT_EQ(-1, connected.fd);
    EXPECT_EQ(ENAMETOOLONG, connected.error);
    EXPECT_FALSE(connected.socketFailed);
    EXPECT_EQ(0, failedAttempts) << "nothing should have been tried";
}

}  // namespace
