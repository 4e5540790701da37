// Properties and the binder calling identity.
#include <unistd.h>

#include <string>
#include <thread>

#include <binder/IPCThreadState.h>
#include <cutils/properties.h>
#include <standin/Properties.h>

#include <gtest/gtest.h>

TEST(Properties, GetGivesValueDefaultOrEmpty) {
    standin_property_reset();
    char value[PROPERTY_VALUE_MAX];
    EXPECT_EQ(0, property_get("a.b", value, nullptr));
    EXPECT_STREQ("", value);
    EXPECT_EQ(3, property_get("a.b", value, "def"));
    EXPECT_STREQ("def", value);
    ASSERT_EQ(0, property_set("a.b", "12"));
    EXPECT_EQ(2, property_get("a.b", value, "def"));
    EXPECT_STREQ("12", value);
    EXPECT_NE(0, property_set("a.b", std::string(PROPERTY_VALUE_MAX, 'x').c_str()));
    standin_property_reset();
    EXPECT_EQ(0, property_get("a.b", value, nullptr));
}

TEST(IPCThreadState, CallerIsOwnProcessUntilAnIdentityIsRestored) {
    android::IPCThreadState* ipc = android::IPCThreadState::self();
    EXPECT_EQ(getpid(), ipc->getCallingPid());
    int64_t token = ipc->clearCallingIdentity();
    ipc->restoreCallingIdentity((int64_t(1000) << 32) | 4321);
    EXPECT_EQ(4321, ipc->getCallingPid());
    EXPECT_EQ(1000u, ipc->getCallingUid());
    // Another thread has its own identity.
    pid_t other = 0;
    std::thread([&other] { other = android::IPCThreadState::self()->getCallingPid(); }).join();
    EXPECT_EQ(getpid(), other);
    ipc->restoreCallingIdentity(token);
    EXPECT_EQ(getpid(), ipc->getCallingPid());
}
