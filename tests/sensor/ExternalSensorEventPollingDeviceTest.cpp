// The device's sensor table, its listener and its place in the interface,
// in the test process. Its socket at the fixed path, with a peer, is in
// ExternalSensorEventPollingDeviceSocketTest.cpp.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/ExternalSensorEventPollingDevice.h"

using android::ExternalSensorEventPollingDevice;
using State = ExternalSensorEventPollingDevice::State;

namespace {

class ExternalSensorEventPollingDeviceTest : public ::testing::Test {
protected:
    ExternalSensorEventPollingDevice device;
};

TEST_F(ExternalSensorEventPollingDeviceTest, TwoActivationsOfATypeShareOneStateAndKeepTheFirstIds) {
    device.activate(7, 42, SENSOR_TYPE_ACCELEROMETER, 1);
    device.activate(8, 43, SENSOR_TYPE_ACCELEROMETER, 1);

    State* state = device.getSensorState(7, SENSOR_TYPE_ACCELEROMETER);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(state, device.getSensorState(8, SENSOR_TYPE_ACCELEROMETER));
    EXPECT_EQ(2, state->count);
    EXPECT_EQ(7, state->id);
    EXPECT_EQ(42, state->handle);
    EXPECT_EQ(SENSOR_TYPE_ACCELEROMETER, state->type);
    EXPECT_EQ(0, state->delay);
    EXPECT_EQ(0, state->minDelay);
    EXPECT_EQ(0, state->timestamp);
}

TEST_F(ExternalSensorEventPollingDeviceTest, SwitchingOffANewTypeLeavesItsCountBelowZero) {
    device.activate(1, 5, SENSOR_TYPE_LIGHT, 0);
    State* state = device.getSensorState(1, SENSOR_TYPE_LIGHT);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(-1, state->count);
    device.activate(1, 5, SENSOR_TYPE_LIGHT, 1);
    device.activate(1, 5, SENSOR_TYPE_LIGHT, 5);  // any non-zero value switches on
    EXPECT_EQ(1, state->count);
}

TEST_F(ExternalSensorEventPollingDeviceTest, TheIdIsNotPartOfTheKey) {
    device.activate(1, 5, SENSOR_TYPE_GYROSCOPE, 1);
    EXPECT_NE(nullptr, device.getSensorState(-99, SENSOR_TYPE_GYROSCOPE));
    EXPECT_EQ(nullptr, device.getSensorState(1, SENSOR_TYPE_GRAVITY));
    EXPECT_EQ(nullptr, device.getSensorState(1, 0));
}

TEST_F(ExternalSensorEventPollingDeviceTest, SetDelayStoresMicrosecondsAndNothingBelowTheMinimum) {
    struct Case {
        int64_t periodNs;
        int32_t delay;
    };
    const Case cases[] = {
        {20000000, 20000},  // 20 ms
        {1000, 1},
        {1999, 1},  // truncated
        {999, 0},
        {0, 0},
        {-5000000, 0},  // raised to the minimum delay, 0
        {2147483647000LL, 2147483647},
        // Periods beyond 32 bits of microseconds hold as the longest one
        // rather than wrapping round to a short or negative delay.
        {2147483648000LL, 2147483647},
        {int64_t{3600} * 1000000000, 2147483647},
    };
    device.activate(0, 1, SENSOR_TYPE_ACCELEROMETER, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.periodNs);
        device.setDelay(0, 0, SENSOR_TYPE_ACCELEROMETER, c.periodNs);
        EXPECT_EQ(c.delay, device.getSensorState(0, SENSOR_TYPE_ACCELEROMETER)->delay);
    }
}

TEST_F(ExternalSensorEventPollingDeviceTest, SetDelayOfATypeWithoutStateChangesNothing) {
    device.setDelay(0, 0, SENSOR_TYPE_PRESSURE, 20000000);
    EXPECT_EQ(nullptr, device.getSensorState(0, SENSOR_TYPE_PRESSURE));
}

TEST_F(ExternalSensorEventPollingDeviceTest, ClearForgetsEveryType) {
    device.activate(0, 1, SENSOR_TYPE_ACCELEROMETER, 1);
    device.activate(0, 2, SENSOR_TYPE_LIGHT, 1);
    device.clear();
    EXPECT_EQ(nullptr, device.getSensorState(0, SENSOR_TYPE_ACCELEROMETER));
    EXPECT_EQ(nullptr, device.getSensorState(0, SENSOR_TYPE_LIGHT));
    device.activate(3, 4, SENSOR_TYPE_LIGHT, 1);
    EXPECT_EQ(1, device.getSensorState(0, SENSOR_TYPE_LIGHT)->count);
    EXPECT_EQ(3, device.getSensorState(0, SENSOR_TYPE_LIGHT)->id);
}

TEST(ExternalSensorEventPollingDeviceState, KeepsItsFieldsInTheirOrder) {
    EXPECT_EQ(0u, offsetof(State, count));
    EXPECT_EQ(4u, offsetof(State, delay));
    EXPECT_EQ(8u, offsetof(State, minDelay));
    EXPECT_EQ(12u, offsetof(State, id));
    EXPECT_EQ(16u, offsetof(State, handle));
    EXPECT_EQ(20u, offsetof(State, type));
    EXPECT_EQ(24u, offsetof(State, timestamp));
    EXPECT_EQ(32u, sizeof(State));
}

TEST(ExternalSensorEventPollingDeviceClock, GetTimestampIsTheMonotonicClockInNanoseconds) {
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    int64_t stamp = ExternalSensorEventPollingDevice::getTimestamp();
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_LE(before.tv_sec * 1000000000LL + before.tv_nsec, stamp);
    EXPECT_GE(after.tv_sec * 1000000000LL + after.tv_nsec, stamp);
}

// The listener, on a path in a temporary folder (the fixed path is for
// the sandboxed tests).
class ExternalSensorListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base =
            (std::filesystem::temp_directory_path() / "nbfunc-sensor-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(&base[0]));
        folder = base;
        path = folder + "/sensor.sock";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    int connectTo(const std::string& target) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, target.c_str(), sizeof(address.sun_path) - 1);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    size_t filesInFolder() {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            (void)entry;
            ++count;
        }
        return count;
    }

    ExternalSensorEventPollingDevice device;
    std::string folder;
    std::string path;
};

TEST_F(ExternalSensorListenerTest, CreateListenerLeavesAListeningSocketFileWithMode660) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the socket file its owner";
    int listener = device.createListener(path.c_str());
    ASSERT_GE(listener, 0) << strerror(errno);

    int accepting = 0;
    socklen_t length = sizeof(accepting);
    ASSERT_EQ(0, getsockopt(listener, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length));
    EXPECT_EQ(1, accepting);
    EXPECT_NE(0, fcntl(listener, F_GETFD) & FD_CLOEXEC);

    struct stat st {};
    ASSERT_EQ(0, lstat(path.c_str(), &st));
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(0660u, st.st_mode & 07777);
    EXPECT_EQ(1u, filesInFolder()) << "another name was left behind";

    int peer = connectTo(path);
    EXPECT_GE(peer, 0) << strerror(errno);
    if (peer >= 0) close(peer);
    close(listener);
}

TEST_F(ExternalSensorListenerTest, CreateListenerReplacesAFileAtThePath) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the socket file its owner";
    std::ofstream(path) << "stale";
    int listener = device.createListener(path.c_str());
    ASSERT_GE(listener, 0) << strerror(errno);
    struct stat st {};
    ASSERT_EQ(0, lstat(path.c_str(), &st));
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    close(listener);

    // A second listener takes the place of the first one's file.
    listener = device.createListener(path.c_str());
    ASSERT_GE(listener, 0) << strerror(errno);
    int peer = connectTo(path);
    EXPECT_GE(peer, 0);
    if (peer >= 0) close(peer);
    close(listener);
}

TEST_F(ExternalSensorListenerTest, CreateListenerReportsAnAddressItCannotBindAsMinusTwo) {
    struct Case {
        const char* what;
        std::string path;
        int error;
    };
    const Case cases[] = {
        {"missing folder", folder + "/missing/sensor.sock", ENOENT},
        {"too long", folder + "/" + std::string(120, 's'), ENAMETOOLONG},
        {"empty", "", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        EXPECT_EQ(-2, device.createListener(c.path.c_str()));
        EXPECT_EQ(c.error, errno);
    }
    EXPECT_EQ(0u, filesInFolder());
}

TEST_F(ExternalSensorListenerTest, WaitForConnectionHandsOverAnAdmittedPeer) {
    // The test runs as root, which the device admits.
    if (geteuid() != 0) GTEST_SKIP() << "needs root, the peer the device admits here";
    int listener = device.createListener(path.c_str());
    ASSERT_GE(listener, 0);
    int peer = connectTo(path);  // queued until accepted
    ASSERT_GE(peer, 0);

    int accepted = device.waitForConnection(listener);
    ASSERT_GE(accepted, 0);
    EXPECT_NE(0, fcntl(accepted, F_GETFD) & FD_CLOEXEC);
    ASSERT_EQ(1, write(peer, "x", 1));
    char byte = 0;
    EXPECT_EQ(1, read(accepted, &byte, 1));
    EXPECT_EQ('x', byte);
    close(accepted);
    close(peer);
    close(listener);
}

// Every path that fits sun_path (107 characters and the terminating zero)
// can be listened on.
TEST_F(ExternalSensorListenerTest, CreateListenerTakesEveryPathThatFitsAnAddress) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the socket file its owner";
    struct Case {
        size_t length;
        int result;  // 0: a listener
        int error;
    };
    const Case cases[] = {
        {97, 0, 0}, {98, 0, 0}, {100, 0, 0}, {107, 0, 0}, {108, -2, ENAMETOOLONG}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ASSERT_LT(folder.size() + 2, c.length);
        const std::string longPath = folder + "/" + std::string(c.length - folder.size() - 1, 'p');
        ASSERT_EQ(c.length, longPath.size());
        errno = 0;
        int listener = device.createListener(longPath.c_str());
        if (c.result != 0) {
            EXPECT_EQ(c.result, listener);
            EXPECT_EQ(c.error, errno);
            continue;
        }
        ASSERT_GE(listener, 0) << strerror(errno);
        struct stat st {};
        ASSERT_EQ(0, lstat(longPath.c_str(), &st));
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(0660u, st.st_mode & 07777);
        int peer = connectTo(longPath);
        EXPECT_GE(peer, 0) << strerror(errno);
        if (peer >= 0) close(peer);
        close(listener);
        unlink(longPath.c_str());
        EXPECT_EQ(0u, filesInFolder()) << "another name was left behind";
    }
}

// ensurePermission works on the socket file itself: a link at the path is
// not followed and a file that is not a socket is left as it is.
TEST_F(ExternalSensorListenerTest, EnsurePermissionChangesOnlyASocketFileAtThePath) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the socket file its owner";
    const std::string victim = folder + "/victim";
    std::ofstream(victim) << "secret";
    ASSERT_EQ(0, chmod(victim.c_str(), 0600));

    int listener = device.createListener(path.c_str());
    ASSERT_GE(listener, 0) << strerror(errno);
    ASSERT_EQ(0, chmod(path.c_str(), 0777));
    ASSERT_EQ(0, lchown(path.c_str(), 0, 0));
    device.ensurePermission(path.c_str());
    struct stat st {};
    ASSERT_EQ(0, lstat(path.c_str(), &st));
    EXPECT_EQ(0660u, st.st_mode & 07777);
    EXPECT_EQ(1000u, st.st_uid);
    EXPECT_EQ(3001u, st.st_gid);
    close(listener);

    const std::string link = folder + "/link";
    ASSERT_EQ(0, symlink(victim.c_str(), link.c_str()));
    const std::string plain = folder + "/plain";
    std::ofstream(plain) << "x";
    ASSERT_EQ(0, chmod(plain.c_str(), 0777));
    for (const std::string& other : {link, plain}) device.ensurePermission(other.c_str());

    ASSERT_EQ(0, stat(victim.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(0u, st.st_uid);
    ASSERT_EQ(0, stat(plain.c_str(), &st));
    EXPECT_EQ(0777u, st.st_mode & 07777);
    EXPECT_EQ(0u, st.st_uid);
}

// ensurePermission gives each right the device's own socket file lacks,
// whichever of them it still has.
TEST_F(ExternalSensorListenerTest, EnsurePermissionGivesItsOwnSocketEachRightItLacks) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the socket file its owner";
    struct Case {
        const char* what;
        uid_t uid;
        gid_t gid;
        mode_t mode;
    };
    const Case cases[] = {
        {"everything wrong", 0, 0, 0777},
        {"only the group wrong", 1000, 0, 0660},
        {"only the owner wrong", 0, 3001, 0660},
        {"only the mode wrong", 1000, 3001, 0600},
    };
    int listener = device.createListener(path.c_str());
    ASSERT_GE(listener, 0) << strerror(errno);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, lchown(path.c_str(), c.uid, c.gid));
        ASSERT_EQ(0, chmod(path.c_str(), c.mode));
        device.ensurePermission(path.c_str());
        struct stat st {};
        ASSERT_EQ(0, lstat(path.c_str(), &st));
        EXPECT_EQ(1000u, st.st_uid);
        EXPECT_EQ(3001u, st.st_gid);
        EXPECT_EQ(0660u, st.st_mode & 07777);
    }
    close(listener);
}

// Only the device's own socket file: a socket of someone else's at the
// path, even a hard link of another daemon's root-only socket (which
// anyone may make where fs.protected_hardlinks is 0), keeps its rights.
TEST_F(ExternalSensorListenerTest, EnsurePermissionLeavesEveryOtherSocketAtThePathAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the socket file its owner";
    // A root-only socket bound at name, as another daemon's.
    auto bindOther = [](const std::string& name) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, name.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(0, bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
        EXPECT_EQ(0, chmod(name.c_str(), 0600));
        return fd;
    };
    struct Case {
        const char* what;
        bool deviceMadeOne;  // the device made its socket at the path first
        bool hardLink;       // the other socket's second name; else moved there
    };
    const Case cases[] = {
        {"a hard link over the device's socket", true, true},
        {"another socket moved over the device's", true, false},
        {"a hard link where the device made none", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExternalSensorEventPollingDevice fresh;
        int listener = c.deviceMadeOne ? fresh.createListener(path.c_str()) : -1;
        if (c.deviceMadeOne) {
            ASSERT_GE(listener, 0) << strerror(errno);
        }
        const std::string other = folder + "/other.sock";
        int otherFd = bindOther(other);
        if (c.hardLink) {
            const std::string link = folder + "/link";
            ASSERT_EQ(0, ::link(other.c_str(), link.c_str()));
            ASSERT_EQ(0, rename(link.c_str(), path.c_str()));
        } else {
            ASSERT_EQ(0, rename(other.c_str(), path.c_str()));
        }
        errno = 0;
        fresh.ensurePermission(path.c_str());
        EXPECT_EQ(EPERM, errno);
        struct stat st {};
        ASSERT_EQ(0, lstat(path.c_str(), &st));
        EXPECT_EQ(0u, st.st_uid);
        EXPECT_EQ(0u, st.st_gid);
        EXPECT_EQ(0600u, st.st_mode & 07777);
        close(otherFd);
        if (listener >= 0) close(listener);
        unlink(path.c_str());
        unlink(other.c_str());
    }
}

// Peers that connect while the device is busy wait in the listen queue of
// five instead of being turned away.
TEST_F(ExternalSensorListenerTest, CreateListenerQueuesFivePeersBeforeAnyIsAccepted) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the socket file its owner";
    int listener = device.createListener(path.c_str());
    ASSERT_GE(listener, 0) << strerror(errno);
    std::vector<int> peers;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(0, connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)))
            << strerror(errno);
        peers.push_back(fd);
    }
    for (int fd : peers) close(fd);
    close(listener);
}

// Hosts call the device through the interface's slots, in the order
// destructor (complete, deleting), activate, setDelay, poll.
TEST(ExternalSensorEventPollingDeviceInterface, VirtualSlotsFollowTheInterfacesOrder) {
    ExternalSensorEventPollingDevice device;
    ExternalSensorInterface* object = &device;
    void* const* vtable = *reinterpret_cast<void* const* const*>(object);
    const char* const names[] = {
        "_ZN7android32ExternalSensorEventPollingDeviceD1Ev",
        "_ZN7android32ExternalSensorEventPollingDeviceD0Ev",
        "_ZN7android32ExternalSensorEventPollingDevice8activateEiiii",
        "_ZN7android32ExternalSensorEventPollingDevice8setDelayEiiil",
        "_ZN7android32ExternalSensorEventPollingDevice4pollEP15sensors_event_tiRi",
    };
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(names[slot]);
        void* exported = dlsym(RTLD_DEFAULT, names[slot]);
        ASSERT_NE(nullptr, exported);
        EXPECT_EQ(exported, vtable[slot]);
    }
}

TEST(ExternalSensorEventPollingDeviceInterface, GetExternalSensorDeviceAlwaysGivesTheOneDevice) {
    ExternalSensorInterface* device = getExternalSensorDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(device, getExternalSensorDevice());
    // It is the library's device: its complete destructor is the device's.
    void* const* vtable = *reinterpret_cast<void* const* const*>(device);
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN7android32ExternalSensorEventPollingDeviceD1Ev"), vtable[0]);
}

// A host may bring its own source; the interface's vtable and type
// information come from the library.
class HostSource : public ExternalSensorInterface {
public:
    explicit HostSource(int* destroyed) : mDestroyed(destroyed) {}
    ~HostSource() override { ++*mDestroyed; }
    void activate(int, int, int, int) override {}
    void setDelay(int, int, int, int64_t) override {}
    int poll(sensors_event_t*, int, int&) override { return 1; }

private:
    int* mDestroyed;
};

TEST(ExternalSensorEventPollingDeviceInterface, AHostCanImplementTheInterfaceItself) {
    int destroyed = 0;
    ExternalSensorInterface* source = new HostSource(&destroyed);
    EXPECT_EQ(source, dynamic_cast<HostSource*>(source));
    int sensor = 0;
    EXPECT_EQ(1, source->poll(nullptr, 1, sensor));
    delete source;
    EXPECT_EQ(1, destroyed);
}

}  // namespace
