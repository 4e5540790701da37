#include <unistd.h>

#include <binder/IPCThreadState.h>
#include <log/log.h>

#include <gtest/gtest.h>

#include "audio/common/SmartID.h"
#include "audio/mixer/AudioFlingerUtil.h"
#include "support/logcapture/LogCapture.h"

using android::AudioFlingerUtil;
using android::enableSmartID;
using android::IPCThreadState;

namespace {

class SmartIDTest : public ::testing::Test {
protected:
    // Acts as if the current binder call came from pid (uid 1000).
    void callFrom(uint32_t pid) {
        IPCThreadState::self()->restoreCallingIdentity((int64_t(1000) << 32) | pid);
    }
    void TearDown() override { IPCThreadState::self()->clearCallingIdentity(); }

    nbtest::LogCapture log;
};

TEST_F(SmartIDTest, TagsAndRestores) {
    struct Case {
        uint32_t first, second, pid;
        uint32_t taggedFirst, taggedSecond;
    } cases[] = {
        {5, 0x10, 0x12345, 0x91A28005, 0x10010},
        {5, 0x1234, 0x12345, 0x91A28005, 0x11234},
        {0, 0, 1, 0x80008000, 0},
        {0x7fff, 0xffff, 0xffff, 0xffffffff, 0xffff},
        {0, 0, 0x10000, 0x80000000, 0x10000},
        {0, 0, 0x7fffffff, 0xffff8000, 0x7fff0000},
        {0x1234, 0x5678, 0xffffffff, 0xffffffff & (0x80000000 | (0xffffu << 15) | 0x1234),
         0xffff5678},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first << " " << c.second << " " << c.pid);
        uint32_t first = c.first;
        uint32_t second = c.second;
        EXPECT_EQ(1, enableSmartID(&first, &second, c.pid));
        EXPECT_EQ(c.taggedFirst, first);
        EXPECT_EQ(c.taggedSecond, second);

        uint32_t pid = 0;
        EXPECT_EQ(1, AudioFlingerUtil::checkSmartID(&first, &second, &pid));
        EXPECT_EQ(c.pid, pid);
        EXPECT_EQ(c.first, first);
        EXPECT_EQ(c.second, second);  // the mixer keeps the low 16 bits of the second word
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SmartIDTest, TaggedWordsAreNotTaggedAgain) {
    uint32_t first = 5;
    uint32_t second = 0x10;
    ASSERT_EQ(1, enableSmartID(&first, &second, 0x12345));
    EXPECT_EQ(0, enableSmartID(&first, &second, 0x999));
    EXPECT_EQ(0x91A28005u, first);
    EXPECT_EQ(0x10010u, second);
}

TEST_F(SmartIDTest, UntaggedWordsAreLeftAlone) {
    for (uint32_t value : {0u, 5u, 0x7fffffffu}) {
        SCOPED_TRACE(value);
        uint32_t first = value;
        uint32_t second = 0xabcd1234;
        uint32_t pid = 77;
        EXPECT_EQ(0, AudioFlingerUtil::checkSmartID(&first, &second, &pid));
        EXPECT_EQ(value, first);
        EXPECT_EQ(0xabcd1234u, second);
        EXPECT_EQ(77u, pid);
    }
}

TEST_F(SmartIDTest, CheckClearsTheHighHalfOfTheSecondWord) {
    // Whatever the high half holds goes into the pid and is cleared.
    uint32_t first = 0x80000000u | 3;
    uint32_t second = 0xffff1234;
    uint32_t pid = 0;
    EXPECT_EQ(1, AudioFlingerUtil::checkSmartID(&first, &second, &pid));
    EXPECT_EQ(0xffff0000u, pid);
    EXPECT_EQ(3u, first);
    EXPECT_EQ(0x1234u, second);
}

TEST_F(SmartIDTest, Pid0TakesTheBinderCaller) {
    callFrom(0x54321);
    uint32_t first = 2;
    uint32_t second = 0;
    EXPECT_EQ(1, enableSmartID(&first, &second, 0));
    uint32_t pid = 0;
    ASSERT_EQ(1, AudioFlingerUtil::checkSmartID(&first, &second, &pid));
    EXPECT_EQ(0x54321u, pid);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SmartIDTest, OutsideACallThePidIsTheProcesssOwn) {
    uint32_t first = 0;
    uint32_t second = 0;
    EXPECT_EQ(1, enableSmartID(&first, &second, 0));
    uint32_t pid = 0;
    ASSERT_EQ(1, AudioFlingerUtil::checkSmartID(&first, &second, &pid));
    EXPECT_EQ(static_cast<uint32_t>(getpid()), pid);
}

TEST_F(SmartIDTest, AGivenPidWinsOverTheCaller) {
    callFrom(0x54321);
    uint32_t first = 0;
    uint32_t second = 0;
    EXPECT_EQ(1, enableSmartID(&first, &second, 42));
    uint32_t pid = 0;
    ASSERT_EQ(1, AudioFlingerUtil::checkSmartID(&first, &second, &pid));
    EXPECT_EQ(42u, pid);
}

TEST_F(SmartIDTest, CallerPid0IsLoggedAndStillTagged) {
    callFrom(0);
    uint32_t first = 9;
    uint32_t second = 0x20;
    EXPECT_EQ(1, enableSmartID(&first, &second, 0));
    EXPECT_EQ((std::vector<nbtest::LogLine>{
                  {ANDROID_LOG_ERROR, "MediaUtil", "Audio track is with create pid 0"}}),
              log.lines());
    EXPECT_EQ(0x80000009u, first);
    EXPECT_EQ(0x20u, second);
    // Tagged words are recognised as such: a second call changes nothing.
    EXPECT_EQ(0, enableSmartID(&first, &second, 0));
    uint32_t pid = 5;
    EXPECT_EQ(1, AudioFlingerUtil::checkSmartID(&first, &second, &pid));
    EXPECT_EQ(0u, pid);
}

}  // namespace
