// The read-only queries: getOutput, isExternalAudioAllowed and dump.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <cutils/properties.h>
#include <standin/Properties.h>

#include <gtest/gtest.h>

#include "audio/policy/AudioPolicyManagerUtil.h"
#include "policy/PolicyHarness.h"
#include "support/FdCapture.h"
#include "support/io/ReadAll.h"
#include "support/logcapture/LogCapture.h"

using policytest::PolicyHarness;

namespace {

class PolicyQueryTest : public ::testing::Test {
protected:
    void SetUp() override { standin_property_reset(); }
    void TearDown() override { standin_property_reset(); }

    nbtest::LogCapture log;
    PolicyHarness h;
};

}  // namespace

TEST_F(PolicyQueryTest, ExternalAudioAllowed) {
    struct Case {
        const char* registry;
        const char* property;  // "dev.velomir.audio_flocal", null: unset
        unsigned int devices;
        int allowed;
    } cases[] = {
        {"", nullptr, 0x400, 1},
        {"", nullptr, 0x8000, 0},
        {"", nullptr, 0, 0},
        // Display 0 alone allows a remote submix, whatever it holds.
        {"0:t0{}", nullptr, 0x8000, 1},
        {"0:t0{3[812]}", "1", 0x8000, 1},
        {"0:t0{} 1:t0{}", nullptr, 0x8000, 0},
        {"1:t0{}", nullptr, 0x8000, 0},
        // An external display whose stacks hold no id, unless the property
        // says otherwise.
        {"2:t1{7[]}", nullptr, 0, 1},
        {"2:t1{7[]}", "0", 0, 1},
        {"2:t1{7[]}", "abc", 0, 1},
        {"2:t1{7[]}", "1", 0, 0},
        {"2:t1{7[]}", " -3x", 0, 0},
        {"2:t1{7[]}", "1", 0x400, 1},
        {"2:t1{7[812]}", nullptr, 0, 0},
        {"2:t2{7[] 8[812]}", nullptr, 0, 0},
        {"2:t2{}", nullptr, 0, 1},
        {"2:t0{7[] 8[]}", nullptr, 0, 0},
        {"2:t3{7[]}", nullptr, 0, 0},
        {"0:t0{3[5]} 2:t1{7[812]} 4:t2{9[]}", nullptr, 0, 1},
        {"0:t0{3[5]} 2:t1{7[812]} 4:t2{9[]}", "1", 0x8000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.registry) + " / " + (c.property ? c.property : "(unset)") +
                     " / " + std::to_string(c.devices));
        standin_property_reset();
        if (c.property) property_set("dev.velomir.audio_flocal", c.property);
        PolicyHarness local;
        local.build(c.registry);
        EXPECT_EQ(c.allowed, local.policy.isExternalAudioAllowed(c.devices));
        EXPECT_EQ(c.registry, local.registry());
    }
}

TEST_F(PolicyQueryTest, GetOutputReturnsTheGivenHandle) {
    property_set("dev.velomir.audio_flocal", "0");
    property_set("dev.velomir.audio_fremote", "0");
    for (const char* registry : {"", "0:t0{3[812]} 2:t1{7[815]}"}) {
        SCOPED_TRACE(registry);
        PolicyHarness local;
        local.build(registry);
        for (int output : {-1, 0, 13, 2147483647}) {
            for (int pid : {0, 812, 815, -1}) {
                EXPECT_EQ(output, local.policy.getOutput(AUDIO_STREAM_MUSIC, 48000, 1, 2,
                                                         AUDIO_OUTPUT_FLAG_PRIMARY, pid, output));
            }
        }
        EXPECT_EQ(registry, local.registry());
        EXPECT_TRUE(local.takeMessages().empty());
    }
}

TEST_F(PolicyQueryTest, DumpOfAnEmptyRegistryIsItsHeader) {
    EXPECT_EQ("Smart Audio Info: \n", h.dumpText());
}

TEST_F(PolicyQueryTest, DumpListsDisplaysStacksAndIdsInKeyOrder) {
    h.build("0:t0{3[]} 2:t1{7m[812,815] 8[]} -1:t2{}");
    EXPECT_EQ(
        "Smart Audio Info: \n"
        "display - 0 type - 0\n"
        " stack 3 muted: 0\n"
        "    ids is empty\n"
        "display - 2 type - 1\n"
        " stack 7 muted: 1\n"
        "    0 - 812 \n"
        "    1 - 815 \n"
        " stack 8 muted: 0\n"
        "    ids is empty\n"
        "display - -1 type - 2\n",
        h.dumpText());
}

namespace {

// A registry whose dump is far larger than a one-page pipe, and that dump.
struct LargeRegistry {
    std::string description;
    std::string dump;
};

LargeRegistry largeRegistry() {
    std::vector<int> ids;
    for (int i = 0; i < 700; ++i) ids.push_back(100000 + i);
    LargeRegistry r;
    r.description = "1:t1{4m[" + policytest::joinIds(ids) + "] 5[]}";
    r.dump = "Smart Audio Info: \ndisplay - 1 type - 1\n stack 4 muted: 1\n";
    for (size_t i = 0; i < ids.size(); ++i) {
        r.dump += "    " + std::to_string(i) + " - " + std::to_string(ids[i]) + " \n";
    }
    r.dump += " stack 5 muted: 0\n    ids is empty\n";
    return r;
}

std::atomic<int> alarms{0};
void onAlarm(int) { alarms.fetch_add(1); }

}  // namespace

TEST_F(PolicyQueryTest, DumpLargerThanThePipeArrivesWhole) {
    LargeRegistry r = largeRegistry();
    h.build(r.description);
    ASSERT_GT(r.dump.size(), 8192u);
    EXPECT_EQ(r.dump,
              nbtest::captureFdSmallPipe([this](int fd) { EXPECT_EQ(0, h.policy.dump(fd)); }));
}

// The writer blocks on a full pipe while a timer keeps interrupting it
// (no SA_RESTART): every interrupted write is retried and nothing is lost.
TEST_F(PolicyQueryTest, DumpRetriesInterruptedWrites) {
    LargeRegistry r = largeRegistry();
    h.build(r.description);

    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    fcntl(fds[1], F_SETPIPE_SZ, 4096);

    struct sigaction action = {}, previous = {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(0, sigaction(SIGALRM, &action, &previous));
    alarms = 0;

    std::string received;
    std::thread reader([&received, fd = fds[0]] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        // Let the writer fill the pipe and wait on it for a while.
        received = nbio::readAllSlowly(fd, std::chrono::milliseconds(100), 512,
                                       std::chrono::microseconds(200));
    });

    struct itimerval every = {{0, 2000}, {0, 2000}}, stop = {};
    setitimer(ITIMER_REAL, &every, nullptr);
    EXPECT_EQ(0, h.policy.dump(fds[1]));
    setitimer(ITIMER_REAL, &stop, nullptr);
    close(fds[1]);
    reader.join();
    close(fds[0]);
    sigaction(SIGALRM, &previous, nullptr);

    EXPECT_GT(alarms.load(), 0);
    EXPECT_EQ(r.dump, received);
}

TEST_F(PolicyQueryTest, DumpToADescriptorThatRefusesStillReturnsZero) {
    h.build("2:t1{7[812,815]}");
    EXPECT_EQ(0, h.policy.dump(-1));

    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    close(fds[0]);
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    EXPECT_EQ(0, h.policy.dump(fds[1]));
    sigaction(SIGPIPE, &previous, nullptr);
    close(fds[1]);
}
