// The descriptor owner of the library's internals: each way it lets go of a
// descriptor closes it, descriptor 0 as much as any other, and closing
// leaves errno as it was.
#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "internal/UniqueFd.h"

using android::UniqueFd;

namespace {

// A connected pair whose first end is at descriptor `at` (or wherever the
// kernel put it when at is -1); the test watches the second end for the
// first end's closing.
struct Pair {
    int owned = -1;
    int watcher = -1;
};

Pair makePair(int at) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {};
    if (at >= 0 && fds[0] != at) {
        if (dup3(fds[0], at, O_CLOEXEC) != at) return {};
        close(fds[0]);
        fds[0] = at;
    }
    return {fds[0], fds[1]};
}

// The peer of a closed end reads the end of the stream at once.
bool closedEnd(int watcher) {
    char byte;
    return recv(watcher, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(UniqueFd, EveryWayOfLettingGoClosesTheDescriptorDescriptorZeroToo) {
    struct Way {
        const char* what;
        std::function<void(int fd)> letGo;
    };
    const Way ways[] = {
        {"going away", [](int fd) { UniqueFd owner(fd); }},
        {"reset to nothing",
         [](int fd) {
             UniqueFd owner(fd);
             owner.reset();
             EXPECT_FALSE(owner.valid());
         }},
        {"reset to another descriptor",
         [](int fd) {
             UniqueFd owner(fd);
             owner.reset(dup(2));
             EXPECT_TRUE(owner.valid());
         }},
        {"assigned another owner's descriptor",
         [](int fd) {
             UniqueFd owner(fd);
             owner = UniqueFd(dup(2));
             EXPECT_TRUE(owner.valid());
         }},
    };
    // Descriptor 0 may be free in a service and is then the first one
    // handed out: it is a descriptor like any other.
    const int savedInput = dup(0);
    for (int at : {-1, 0}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.what) + (at == 0 ? ", descriptor 0" : ""));
            Pair pair = makePair(at);
            ASSERT_GE(pair.owned, 0);
            if (at == 0) {
                EXPECT_EQ(0, pair.owned);
            }
            EXPECT_FALSE(closedEnd(pair.watcher));
            way.letGo(pair.owned);
            EXPECT_TRUE(closedEnd(pair.watcher));
            close(pair.watcher);
        }
    }
    if (savedInput >= 0) {
        dup2(savedInput, 0);
        close(savedInput);
    }
}

TEST(UniqueFd, ReleaseGivesUpTheDescriptorWithoutClosingIt) {
    Pair pair = makePair(-1);
    ASSERT_GE(pair.owned, 0);
    int released = -1;
    {
        UniqueFd owner(pair.owned);
        released = owner.release();
        EXPECT_FALSE(owner.valid());
    }
    EXPECT_EQ(pair.owned, released);
    EXPECT_FALSE(closedEnd(pair.watcher));
    close(released);
    EXPECT_TRUE(closedEnd(pair.watcher));
    close(pair.watcher);
}

TEST(UniqueFd, ClosingKeepsTheErrorOfTheCallThatFailed) {
    Pair pair = makePair(-1);
    ASSERT_GE(pair.owned, 0);
    {
        UniqueFd owner(pair.owned);
        errno = ENOSPC;
    }
    EXPECT_EQ(ENOSPC, errno);
    EXPECT_TRUE(closedEnd(pair.watcher));
    close(pair.watcher);
}

}  // namespace
