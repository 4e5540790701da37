// The mute query and the dump.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/MixerHarness.h"
#include "support/io/ReadAll.h"

using android::AudioFlingerUtil;
using android::sp;
using android::String8;
using namespace mixertest;

namespace {

TEST_F(AudioFlingerUtilTest, IsScreenMuteTakesTheFirstStackHoldingTheId) {
    EXPECT_EQ(0, util->isScreenMute(7));  // empty registry
    setAll({create(0, 1), create(0, 2), create(1, 1), create(-1, 1), displayChange(9, 0, 0, 1, "7"),
            displayChange(9, 0, 0, 2, "7,8"), mute(0, 2, 1), displayChange(9, 0, 1, 1, "8,9,10"),
            mute(1, 1, 1), displayChange(9, 0, -1, 1, "9,11")});
    ASSERT_EQ("0{1:7;2m:7,8} 1{1m:8,9,10} -1{1:9,11}", registry());
    struct Case {
        unsigned int pid;
        int muted;
    } cases[] = {
        {7, 0},            // unmuted stack 1 comes before muted stack 2
        {8, 1},            // muted stack 2 of display 0 before display 1
        {9, 1},            // display 1 before display -1, which sorts last
        {10, 1},           // last id of a stack
        {11, 0}, {12, 0},  // held by no stack
        {0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(c.muted, util->isScreenMute(c.pid));
    }
}

// Every position of a stack's ids is looked at, whatever its place in the
// blocks of 16 that are compared at a time.
TEST_F(AudioFlingerUtilTest, IsScreenMuteFindsTheIdAtEveryPosition) {
    for (int count : {1, 4, 15, 16, 17, 31, 32, 40, 64}) {
        SCOPED_TRACE(count);
        reset();
        std::string ids;
        for (int i = 1; i <= count; ++i) ids += (i > 1 ? "," : "") + std::to_string(100 + i);
        setAll({create(0, 1), displayChange(9, 0, 0, 1, ids), mute(0, 1, 1)});
        for (int i = 1; i <= count; ++i) EXPECT_EQ(1, util->isScreenMute(100 + i)) << 100 + i;
        EXPECT_EQ(0, util->isScreenMute(100));
        EXPECT_EQ(0, util->isScreenMute(101 + count));
    }
}

TEST_F(AudioFlingerUtilTest, DumpText) {
    EXPECT_EQ("Smart Info:\n", dump());

    setAll({create(2, 3), mute(2, 3, 1), displayChange(9, 0, 2, 3, "7,9")});
    EXPECT_EQ("Smart Info:\ndisplay -  2 \n stack 3 muted: 1\n    0 - 7 \n    1 - 9 \n", dump());

    setAll({"smartcreatescreen=-1;smartdisplay=0", create(2, 4),
            "smartcreatescreen=-5;smartdisplay=-1"});
    EXPECT_EQ(
        "Smart Info:\n"
        "display -  0 \n"
        "display -  2 \n"
        " stack 3 muted: 1\n"
        "    0 - 7 \n"
        "    1 - 9 \n"
        " stack 4 muted: 0\n"
        "display -  -1 \n"
        " stack -5 muted: 0\n",
        dump());
}

TEST_F(AudioFlingerUtilTest, DumpLargerThanThePipeArrivesWhole) {
    std::string pids;
    for (int id = 1000000; id < 1003000; ++id) pids += std::to_string(id) + ",";
    setAll({create(1, 1), displayChange(9, 0, 1, 1, pids)});
    std::string whole = dump();
    ASSERT_GT(whole.size(), 40000u);
    EXPECT_TRUE(whole == nbtest::captureFdSmallPipe([this](int fd) { util->dump(fd); }));
}

std::atomic<int> gSignals{0};
void onSignal(int) { ++gSignals; }

TEST_F(AudioFlingerUtilTest, DumpGoesOnAfterInterruptedWrites) {
    // A reader that starts late keeps the writer blocked on a full pipe while
    // signals arrive; each interrupts the write (EINTR or a short write).
    // The handler stays installed afterwards: a signal still on its way
    // must not end the test program.
    struct sigaction action = {};
    action.sa_handler = onSignal;  // no SA_RESTART
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, nullptr));

    std::string pids;
    for (int id = 1000000; id < 1004000; ++id) pids += std::to_string(id) + ",";
    setAll({create(1, 1), displayChange(9, 0, 1, 1, pids)});
    std::string expected = dump();

    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    std::atomic<bool> done{false};
    pthread_t writer = pthread_self();
    std::thread interrupter([&] {
        while (!done) {
            pthread_kill(writer, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::string received;
    std::thread reader([&] {
        received = nbio::readAllSlowly(fds[0], std::chrono::milliseconds(100), 512,
                                       std::chrono::microseconds(200));
    });
    util->dump(fds[1]);
    done = true;
    interrupter.join();
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_TRUE(received == expected)
        << "received " << received.size() << " of " << expected.size() << " bytes";
    EXPECT_GT(gSignals.load(), 0);
}

}  // namespace
