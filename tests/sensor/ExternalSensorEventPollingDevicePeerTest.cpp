// The device's receive path fed through a socket pair handed to it with
// ExternalSensorPeerAccess::adoptPeer(), the way the sensor fuzz target drives it, without the
// device's fixed socket path.
#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "sensor/ExternalSensorEventPollingDevice.h"
#include "sensor/internal/ExternalSensorPeerAccess.h"

using android::ExternalSensorEventPollingDevice;

namespace {

sensors_event_t record(int type, int sensor, float marker) {
    sensors_event_t r;
    memset(&r, 0, sizeof(r));
    r.version = static_cast<int32_t>(sizeof(r));
    r.sensor = sensor;
    r.type = type;
    r.data[0] = marker;
    return r;
}

class PeerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        device.activate(0, 42, SENSOR_TYPE_ACCELEROMETER, 1);
        adoptNewPeer();
    }
    void TearDown() override {
        if (writer >= 0) close(writer);
    }

    // A new socket pair: the device gets one end, the test writes the other.
    void adoptNewPeer() {
        int pair[2];
        ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
        if (writer >= 0) close(writer);
        writer = pair[1];
        android::ExternalSensorPeerAccess::adoptPeer(device, pair[0]);
    }

    void send(const std::string& bytes) {
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(writer, bytes.data(), bytes.size()));
    }

    static std::string bytesOf(const sensors_event_t& r) {
        return std::string(reinterpret_cast<const char*>(&r), sizeof(r));
    }

    // The marker of the next delivered event, with the handle checked.
    float nextMarker(int expectedSensorOut) {
        sensors_event_t event;
        int sensorOut = 0;
        EXPECT_EQ(1, device.poll(&event, 1, sensorOut));
        EXPECT_EQ(42, event.sensor);
        EXPECT_EQ(expectedSensorOut, sensorOut);
        return event.data[0];
    }

    ExternalSensorEventPollingDevice device;
    int writer = -1;
};

TEST_F(PeerFixture, RecordsInOneWriteAndInPiecesAreDeliveredInOrder) {
    const std::string two = bytesOf(record(SENSOR_TYPE_ACCELEROMETER, 7, 1.0f)) +
                            bytesOf(record(SENSOR_TYPE_LIGHT, 8, 2.0f)) +  // not switched on
                            bytesOf(record(SENSOR_TYPE_ACCELEROMETER, 9, 3.0f));
    send(two);
    EXPECT_EQ(1.0f, nextMarker(7));
    EXPECT_EQ(3.0f, nextMarker(9));

    const std::string third = bytesOf(record(SENSOR_TYPE_ACCELEROMETER, 5, 4.0f));
    send(third.substr(0, 10));
    send(third.substr(10));
    EXPECT_EQ(4.0f, nextMarker(5));
}

// poll keeps the State it found last for its type: a State made after it
// for another type, and a new State for the same type after clear(), are
// the ones that count.
TEST_F(PeerFixture, EachRecordMeetsTheStateItsTypeHasNow) {
    send(bytesOf(record(SENSOR_TYPE_ACCELEROMETER, 7, 1.0f)));
    EXPECT_EQ(1.0f, nextMarker(7));

    device.activate(0, 42, SENSOR_TYPE_LIGHT, 1);
    send(bytesOf(record(SENSOR_TYPE_LIGHT, 8, 2.0f)) +
         bytesOf(record(SENSOR_TYPE_ACCELEROMETER, 9, 3.0f)));
    EXPECT_EQ(2.0f, nextMarker(8));
    EXPECT_EQ(3.0f, nextMarker(9));

    // Gone and made again with another handle: the new State's handle goes
    // out, and a type without a State delivers nothing.
    device.clear();
    device.activate(0, 77, SENSOR_TYPE_ACCELEROMETER, 1);
    send(bytesOf(record(SENSOR_TYPE_LIGHT, 8, 4.0f)) +
         bytesOf(record(SENSOR_TYPE_ACCELEROMETER, 5, 5.0f)));
    sensors_event_t event;
    int sensorOut = 0;
    ASSERT_EQ(1, device.poll(&event, 1, sensorOut));
    EXPECT_EQ(77, event.sensor);
    EXPECT_EQ(5, sensorOut);
    EXPECT_EQ(5.0f, event.data[0]);
}

TEST_F(PeerFixture, AdoptingANewPeerDropsWhatTheOldOneLeftUnread) {
    // The first record and the first half of a second arrive together, so
    // the half is already in the device when the peer changes.
    const std::string second = bytesOf(record(SENSOR_TYPE_ACCELEROMETER, 2, 2.0f));
    send(bytesOf(record(SENSOR_TYPE_ACCELEROMETER, 1, 1.0f)) + second.substr(0, 52));
    EXPECT_EQ(1.0f, nextMarker(1));

    adoptNewPeer();
    send(bytesOf(record(SENSOR_TYPE_ACCELEROMETER, 3, 3.0f)));
    EXPECT_EQ(3.0f, nextMarker(3));
}

// The device owns its peer's descriptor: taking a new peer closes the old
// one, descriptor 0 as much as any other (a service may have closed its
// standard input, so that 0 is the first descriptor handed out).
TEST_F(PeerFixture, AdoptingANewPeerClosesTheOldOnesDescriptor) {
    const int savedInput = dup(0);
    for (bool atZero : {false, true}) {
        SCOPED_TRACE(atZero ? "descriptor 0" : "another descriptor");
        int pair[2];
        ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
        if (atZero) {
            ASSERT_EQ(0, dup3(pair[0], 0, O_CLOEXEC));
            close(pair[0]);
            pair[0] = 0;
        }
        android::ExternalSensorPeerAccess::adoptPeer(device, pair[0]);
        adoptNewPeer();
        char byte;
        EXPECT_EQ(0, recv(pair[1], &byte, 1, MSG_DONTWAIT)) << "the old peer was left open";
        close(pair[1]);
    }
    if (savedInput >= 0) {
        dup2(savedInput, 0);
        close(savedInput);
    }
}

}  // namespace
