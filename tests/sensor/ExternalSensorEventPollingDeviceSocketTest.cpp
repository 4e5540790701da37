// The device on its real socket, "/data/com.nimbara.sensor.sock": it runs
// in a sandboxed child chrooted into a temporary root, and the test is its
// peer through the socket file's path outside the chroot.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <log/log.h>

#include <gtest/gtest.h>

#include "SensorSandbox.h"
#include "platform/Interrupter.h"
#include "support/io/ReadFully.h"

using sensortest::Delivered;
using sensortest::makeRecord;
using sensortest::monotonicNs;
using sensortest::Peer;
using sensortest::PeerIds;
using sensortest::SensorSandbox;

namespace {

constexpr const char* kPeerGone = "recv failed or peer shutdown";

// Everything but the sensor field and the timestamp, which the device
// replaces.
::testing::AssertionResult passedThrough(const sensors_event_t& sent,
                                         const sensors_event_t& delivered) {
    sensors_event_t expected = sent;
    expected.sensor = delivered.sensor;
    expected.timestamp = delivered.timestamp;
    if (memcmp(&expected, &delivered, sizeof(expected)) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "delivered record differs from the sent one (marker sent " << sent.data[0]
           << ", delivered " << delivered.data[0] << ")";
}

class SensorDeviceSandbox : public ::testing::Test {
protected:
    void SetUp() override { NBTEST_REQUIRE_SANDBOX(); }

    // Starts the device with sensor types switched on, each with handle
    // 100 + type.
    void startWithTypes(std::vector<int> types) {
        device.start([types](ExternalSensorInterface& d) {
            for (int type : types) d.activate(0, 100 + type, type, 1);
        });
    }

    // The markers (data[0]) of delivered events up to the stop record.
    std::vector<float> markersUntilStop() {
        std::vector<float> markers;
        Delivered event;
        while (device.nextEvent(event)) {
            markers.push_back(event.event.data[0]);
            if (event.event.data[15] == sensortest::kStopMarker) break;
        }
        return markers;
    }

    // Starts the device with the accelerometer on and waits for its socket
    // file; true when a socket is at path then.
    bool startAndWaitForSocket(std::string* path) {
        startWithTypes({SENSOR_TYPE_ACCELEROMETER});
        *path = device.socketPath();
        struct stat st {};
        for (int i = 0; i < 500 && lstat(path->c_str(), &st) != 0; ++i) sensortest::sleepMs(10);
        return S_ISSOCK(st.st_mode);
    }

    SensorSandbox device;
};

TEST_F(SensorDeviceSandbox, DeliversARecordWithItsHandleAndTheDeliveryTime) {
    device.start(
        [](ExternalSensorInterface& d) { d.activate(3, 42, SENSOR_TYPE_ACCELEROMETER, 1); }, 77);
    Peer peer;
    ASSERT_TRUE(peer.connect(device.socketPath()));
    const sensors_event_t sent = makeRecord(SENSOR_TYPE_ACCELEROMETER, 9, 1.5f, true);
    const int64_t before = monotonicNs();
    ASSERT_TRUE(peer.sendRecord(sent));

    Delivered got;
    ASSERT_TRUE(device.nextEvent(got));
    const int64_t after = monotonicNs();
    EXPECT_EQ(1, got.result);
    EXPECT_EQ(9, got.sensorOut) << "the peer's sensor field goes to the caller";
    EXPECT_EQ(42, got.event.sensor) << "replaced by the handle given to activate";
    EXPECT_GE(got.event.timestamp, before);
    EXPECT_LE(got.event.timestamp, after);
    EXPECT_TRUE(passedThrough(sent, got.event));
    EXPECT_EQ("", device.finish());
}

TEST_F(SensorDeviceSandbox, DropsRecordsOfUnknownOrSwitchedOffTypesAndOfSensorZero) {
    device.start([](ExternalSensorInterface& d) {
        d.activate(0, 101, SENSOR_TYPE_ACCELEROMETER, 1);
        d.activate(0, 103, SENSOR_TYPE_ORIENTATION, 1);  // on, then off: count 0
        d.activate(0, 103, SENSOR_TYPE_ORIENTATION, 0);
        d.activate(0, 104, SENSOR_TYPE_GYROSCOPE, 0);  // count -1
    });
    Peer peer;
    ASSERT_TRUE(peer.connect(device.socketPath()));
    const sensors_event_t dropped[] = {
        makeRecord(SENSOR_TYPE_MAGNETIC_FIELD, 5, 1),  // no State
        makeRecord(SENSOR_TYPE_ORIENTATION, 5, 2),     // count 0
        makeRecord(SENSOR_TYPE_GYROSCOPE, 5, 3),       // count below 0
        makeRecord(SENSOR_TYPE_ACCELEROMETER, 0, 4),   // sensor 0
    };
    for (const sensors_event_t& record : dropped) ASSERT_TRUE(peer.sendRecord(record));
    ASSERT_TRUE(peer.sendRecord(makeRecord(SENSOR_TYPE_ACCELEROMETER, 5, 99, true)));

    EXPECT_EQ(std::vector<float>{99}, markersUntilStop()) << "markers 1-4 must be dropped";
    EXPECT_EQ("", device.finish());
}

TEST_F(SensorDeviceSandbox, DeliversAtMostOneEventPerDelay) {
    device.start([](ExternalSensorInterface& d) {
        d.activate(0, 101, SENSOR_TYPE_ACCELEROMETER, 1);
        d.setDelay(0, 0, SENSOR_TYPE_ACCELEROMETER, 20000000);  // 20 ms
    });
    Peer peer;
    ASSERT_TRUE(peer.connect(device.socketPath()));
    // About 100 ms of records, one a millisecond.
    const int64_t burstStart = monotonicNs();
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(
            peer.sendRecord(makeRecord(SENSOR_TYPE_ACCELEROMETER, 5, static_cast<float>(i))));
        sensortest::sleepMs(1);
    }
    const int64_t burstLength = monotonicNs() - burstStart;
    sensortest::sleepMs(40);
    ASSERT_TRUE(peer.sendRecord(makeRecord(SENSOR_TYPE_ACCELEROMETER, 5, 1000, true)));

    std::vector<int64_t> times;
    std::vector<float> markers;
    Delivered event;
    while (device.nextEvent(event)) {
        times.push_back(event.event.timestamp);
        markers.push_back(event.event.data[0]);
        if (event.event.data[15] == sensortest::kStopMarker) break;
    }
    ASSERT_GE(markers.size(), 2u);
    EXPECT_EQ(0, markers.front()) << "the first record has no earlier one to wait for";
    EXPECT_EQ(1000, markers.back()) << "a record after a quiet spell of 40 ms passes";
    // One per 20 ms of the burst, the first at its start, and the last record.
    EXPECT_LE(markers.size(), static_cast<size_t>(burstLength / 20000000 + 2));
    EXPECT_GE(markers.size(), 3u) << "records kept coming for more than 20 ms";
    for (size_t i = 1; i < times.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(times[i] - times[i - 1], 20000000) << "two deliveries less than 20 ms apart";
    }
    EXPECT_EQ("", device.finish());
}

TEST_F(SensorDeviceSandbox, JoinsRecordsThatArriveInPiecesAndSplitsOnesThatArriveTogether) {
    startWithTypes({SENSOR_TYPE_ACCELEROMETER});
    Peer peer;
    ASSERT_TRUE(peer.connect(device.socketPath()));
    std::vector<sensors_event_t> sent;
    for (int i = 1; i <= 4; ++i)
        sent.push_back(makeRecord(SENSOR_TYPE_ACCELEROMETER, 5, static_cast<float>(i), i == 4));
    const char* bytes = reinterpret_cast<const char*>(sent.data());
    const size_t total = sent.size() * sizeof(sensors_event_t);
    // Cuts inside the first record, across the first and second, and a
    // write that carries two and a half records.
    const size_t cuts[] = {1, 51, 114, 322, total};
    size_t from = 0;
    for (size_t cut : cuts) {
        ASSERT_TRUE(peer.send(bytes + from, cut - from));
        from = cut;
        sensortest::sleepMs(10);
    }

    for (const sensors_event_t& record : sent) {
        Delivered got;
        ASSERT_TRUE(device.nextEvent(got));
        EXPECT_TRUE(passedThrough(record, got.event));
        EXPECT_EQ(5, got.sensorOut);
    }
    EXPECT_EQ("", device.finish());
}

// Far more records than one receive holds, in writes that seldom end on a
// record's edge: what is left of a record must move to the front of the
// buffer each time, or the buffer fills and the stream stops.
TEST_F(SensorDeviceSandbox, KeepsDeliveringAStreamOfRecordsArrivingInOddPieces) {
    startWithTypes({SENSOR_TYPE_ACCELEROMETER});
    Peer peer;
    ASSERT_TRUE(peer.connect(device.socketPath()));
    constexpr int kRecords = 1500;  // more than two buffers' worth
    std::vector<sensors_event_t> sent;
    for (int i = 0; i < kRecords; ++i)
        sent.push_back(
            makeRecord(SENSOR_TYPE_ACCELEROMETER, 5, static_cast<float>(i), i == kRecords - 1));
    const char* bytes = reinterpret_cast<const char*>(sent.data());
    const size_t total = sent.size() * sizeof(sensors_event_t);
    // 1003 bytes share no factor with 104: a write ends on a record's edge
    // only every 104 writes, and more than a buffer comes in between.
    constexpr size_t kPiece = 1003;
    // Sent from a thread: the device's reports of the records delivered
    // must be read meanwhile, or the device stops reading as it waits.
    bool allSent = true;
    std::thread sender([&] {
        for (size_t from = 0; from < total && allSent; from += kPiece) {
            allSent = peer.send(bytes + from, std::min(kPiece, total - from));
            sensortest::sleepMs(1);
        }
    });
    std::vector<float> markers = markersUntilStop();
    sender.join();
    EXPECT_TRUE(allSent);
    ASSERT_EQ(static_cast<size_t>(kRecords), markers.size());
    for (int i = 0; i < kRecords; ++i) ASSERT_EQ(static_cast<float>(i), markers[i]) << i;
    EXPECT_EQ("", device.finish());
    EXPECT_EQ(0u, device.countLogs(kPeerGone));
}

// A host's thread may take signals whose handlers are installed without
// SA_RESTART: each interrupted wait of the device (for a peer, for a
// record) must carry on, however often it is interrupted.
TEST_F(SensorDeviceSandbox, KeepsDeliveringWhileSignalsInterruptItsWaits) {
    device.start([](ExternalSensorInterface& d) {
        d.activate(0, 42, SENSOR_TYPE_ACCELEROMETER, 1);
        // Lives as long as the sandboxed child.
        new nbtest::Interrupter(pthread_self());
    });
    sensortest::sleepMs(100);  // the device waits for its peer meanwhile
    Peer peer;
    ASSERT_TRUE(peer.connect(device.socketPath()));
    constexpr int kRecords = 10;
    for (int i = 0; i < kRecords; ++i) {
        sensortest::sleepMs(20);  // the device waits for a record meanwhile
        ASSERT_TRUE(peer.sendRecord(
            makeRecord(SENSOR_TYPE_ACCELEROMETER, 5, static_cast<float>(i), i == kRecords - 1)));
    }
    std::vector<float> expected;
    for (int i = 0; i < kRecords; ++i) expected.push_back(static_cast<float>(i));
    EXPECT_EQ(expected, markersUntilStop());
    EXPECT_EQ("", device.finish());
    for (const sensortest::Logged& line : device.logs()) ADD_FAILURE() << line.text;
}

TEST_F(SensorDeviceSandbox, AcceptsTheNextPeerAfterOneCloses) {
    startWithTypes({SENSOR_TYPE_ACCELEROMETER});
    Peer first;
    ASSERT_TRUE(first.connect(device.socketPath()));
    ASSERT_TRUE(first.sendRecord(makeRecord(SENSOR_TYPE_ACCELEROMETER, 5, 1)));
    Delivered got;
    ASSERT_TRUE(device.nextEvent(got));
    EXPECT_EQ(1, got.event.data[0]);
    first.close();
    ASSERT_TRUE(device.waitForLog(kPeerGone));

    Peer second;
    ASSERT_TRUE(second.connect(device.socketPath()));
    ASSERT_TRUE(second.sendRecord(makeRecord(SENSOR_TYPE_ACCELEROMETER, 5, 2, true)));
    ASSERT_TRUE(device.nextEvent(got));
    EXPECT_EQ(2, got.event.data[0]);
    EXPECT_EQ("", device.finish());

    EXPECT_EQ(1u, device.countLogs(kPeerGone));
    for (const sensortest::Logged& line : device.logs()) {
        EXPECT_EQ(6, line.prio) << line.text;
        EXPECT_FALSE(line.hasTag) << line.text;
    }
}

TEST_F(SensorDeviceSandbox, DropsARecordCutShortByThePeersLeaving) {
    startWithTypes({SENSOR_TYPE_ACCELEROMETER});
    Peer first;
    ASSERT_TRUE(first.connect(device.socketPath()));
    const sensors_event_t cut = makeRecord(SENSOR_TYPE_ACCELEROMETER, 5, 7);
    ASSERT_TRUE(first.send(&cut, 60));
    first.close();
    ASSERT_TRUE(device.waitForLog(kPeerGone));

    Peer second;
    ASSERT_TRUE(second.connect(device.socketPath()));
    const sensors_event_t whole = makeRecord(SENSOR_TYPE_ACCELEROMETER, 6, 8, true);
    ASSERT_TRUE(second.sendRecord(whole));
    Delivered got;
    ASSERT_TRUE(device.nextEvent(got));
    EXPECT_TRUE(passedThrough(whole, got.event))
        << "the cut record's bytes must not mix into the next";
    EXPECT_EQ(6, got.sensorOut);
    EXPECT_EQ("", device.finish());
}

TEST_F(SensorDeviceSandbox, SocketFileBelongsToSystemAndNetBtAdminWithMode660) {
    struct Case {
        const char* what;
        const char* passwd;  // null: no user and group databases
        const char* group;
        uid_t owner;
        gid_t groupId;
    };
    const Case cases[] = {
        {"no databases: the platform's ids", nullptr, nullptr, 1000, 3001},
        {"names resolved", "root:x:0:0:root:/:/bin/sh\nsystem:x:1111:1111::/:/bin/false\n",
         "root:x:0:\nnet_bt_admin:x:2222:\n", 1111, 2222},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SensorSandbox box;
        if (c.passwd != nullptr) {
            box.box().writeFile("/etc/passwd", c.passwd);
            box.box().writeFile("/etc/group", c.group);
        }
        box.start([](ExternalSensorInterface& d) { d.activate(0, 1, SENSOR_TYPE_LIGHT, 1); });
        Peer peer;
        ASSERT_TRUE(peer.connect(box.socketPath()));

        struct stat st {};
        ASSERT_EQ(0, lstat(box.socketPath().c_str(), &st));
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(0660u, st.st_mode & 07777);
        EXPECT_EQ(c.owner, st.st_uid);
        EXPECT_EQ(c.groupId, st.st_gid);

        ASSERT_TRUE(peer.sendRecord(makeRecord(SENSOR_TYPE_LIGHT, 1, 0, true)));
        Delivered got;
        EXPECT_TRUE(box.nextEvent(got));
        EXPECT_EQ("", box.finish());
    }
}

TEST_F(SensorDeviceSandbox, SocketFileIsMadeAtItsPathAndUnderNoOtherName) {
    // Watch the folder until a peer got through: every name others may
    // write to is theirs to take, so the only name the device may make
    // there is the path's, and its socket listens only with its rights.
    int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, device.box().hostPath("/data").c_str(),
                                IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM),
              0);
    startWithTypes({SENSOR_TYPE_LIGHT});
    Peer peer;
    ASSERT_TRUE(peer.connect(device.socketPath()));
    struct stat st {};
    ASSERT_EQ(0, lstat(device.socketPath().c_str(), &st));
    EXPECT_EQ(0660u, st.st_mode & 07777);
    EXPECT_EQ(1000u, st.st_uid);
    EXPECT_EQ(3001u, st.st_gid);
    ASSERT_TRUE(peer.sendRecord(makeRecord(SENSOR_TYPE_LIGHT, 1, 0, true)));
    Delivered got;
    EXPECT_TRUE(device.nextEvent(got));
    EXPECT_EQ("", device.finish());

    std::vector<std::string> names;
    uint32_t made = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof(buffer))) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0) {
                names.push_back(event->name);
                if (names.back() == "com.nimbara.sensor.sock") made |= event->mask;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    for (const std::string& name : names) EXPECT_EQ("com.nimbara.sensor.sock", name);
    EXPECT_EQ(static_cast<uint32_t>(IN_CREATE), made & (IN_CREATE | IN_MOVED_TO))
        << "made by its bind, not moved in from another name";
}

// Whoever may write the folder can remove the socket's name or put another
// file there while the device waits for its peer; the device must notice and
// set its socket up again, or nobody could ever reach it.
TEST_F(SensorDeviceSandbox, SetsItsSocketUpAgainWhenItsNameIsTakenAway) {
    const std::string victim = device.box().hostPath("/victim");
    device.box().writeFile("/victim", "root only");
    ASSERT_EQ(0, chmod(victim.c_str(), 0600));
    startWithTypes({SENSOR_TYPE_LIGHT});
    const std::string path = device.socketPath();
    struct Case {
        const char* what;
        void (*takeAway)(const std::string& path);
    } cases[] = {
        {"removed", [](const std::string& at) { unlink(at.c_str()); }},
        {"replaced by a link",
         [](const std::string& at) {
             unlink(at.c_str());
             symlink("../victim", at.c_str());
         }},
        {"replaced by a file",
         [](const std::string& at) {
             unlink(at.c_str());
             close(open(at.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666));
         }},
    };
    float marker = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct stat st {};
        for (int i = 0; i < 500 && !(lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)); ++i)
            sensortest::sleepMs(10);
        ASSERT_TRUE(S_ISSOCK(st.st_mode)) << "the device never listened";
        c.takeAway(path);
        Peer peer;
        ASSERT_TRUE(peer.connect(path)) << "the device stayed on a socket nobody can reach";
        ASSERT_TRUE(peer.sendRecord(makeRecord(SENSOR_TYPE_LIGHT, 1, marker)));
        Delivered got;
        ASSERT_TRUE(device.nextEvent(got));
        EXPECT_EQ(marker, got.event.data[0]);
        peer.close();
        ASSERT_TRUE(device.waitForLog(kPeerGone));
        ++marker;
    }
    Peer last;
    ASSERT_TRUE(last.connect(path));
    ASSERT_TRUE(last.sendRecord(makeRecord(SENSOR_TYPE_LIGHT, 1, 0, true)));
    Delivered got;
    EXPECT_TRUE(device.nextEvent(got));
    EXPECT_EQ("", device.finish());

    struct stat after {};
    ASSERT_EQ(0, lstat(victim.c_str(), &after));
    EXPECT_EQ(0u, after.st_uid);
    EXPECT_EQ(0600u, after.st_mode & 07777);
}

TEST_F(SensorDeviceSandbox, RefusesPeersWithoutTheSocketsUserOrGroup) {
    std::string path;
    ASSERT_TRUE(startAndWaitForSocket(&path));
    // Loosen the file's mode, as a mistake elsewhere might: the device must
    // still turn away peers that are not root, `system` or in its group.
    ASSERT_EQ(0, chmod(path.c_str(), 0666));

    const PeerIds refused[] = {
        {12345, 12345, {}},
        {12346, 12346, {4000, 5000}},
    };
    for (const PeerIds& ids : refused) {
        SCOPED_TRACE(ids.uid);
        EXPECT_EQ("", sensortest::runPeerAs(ids, path, makeRecord(SENSOR_TYPE_ACCELEROMETER, 5, 1),
                                            true));
        std::string line = device.nextLogStarting("Refused peer: pid ");
        EXPECT_NE(std::string::npos, line.find(" uid " + std::to_string(ids.uid) + " ")) << line;
    }

    // Admitted: root, the owner, the group as primary or supplementary group.
    const PeerIds admitted[] = {
        {0, 0, {}},
        {1000, 1000, {}},
        {4242, 3001, {}},
        {4243, 4243, {3001}},
        // More groups than a first guess of the list's length holds.
        {4244, 4244, {5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008, 5009, 5010,
                      5011, 5012, 5013, 5014, 5015, 5016, 5017, 5018, 5019, 3001}},
    };
    float marker = 10;
    for (const PeerIds& ids : admitted) {
        SCOPED_TRACE(ids.uid);
        const bool last = &ids == &admitted[std::size(admitted) - 1];
        EXPECT_EQ("",
                  sensortest::runPeerAs(
                      ids, path, makeRecord(SENSOR_TYPE_ACCELEROMETER, 5, marker, last), false));
        Delivered got;
        ASSERT_TRUE(device.nextEvent(got));
        EXPECT_EQ(marker, got.event.data[0]);
        ++marker;
    }
    EXPECT_EQ("", device.finish());
    EXPECT_EQ(2u, [&] {
        size_t n = 0;
        for (const sensortest::Logged& line : device.logs())
            n += line.text.rfind("Refused peer: ", 0) == 0;
        return n;
    }());
}

// What another user who may write the folder (here `system`, its owner on
// a device, in a sticky folder) leaves there under any name but the path's
// stays as it is, and does not keep the device from listening.
TEST(SensorSocketNamesSandbox, WhatOthersLeaveUnderOtherNamesStaysAndTheDeviceListens) {
    NBTEST_REQUIRE_SANDBOX();
    struct Case {
        const char* what;
        const char* name;
        bool folder;
    };
    const Case cases[] = {
        {"a folder at a name derived from the path", ".com.nimbara.sensor.soc", true},
        {"a file at a name derived from the path", ".com.nimbara.sensor.soc", false},
        {"a file whose name is the path's less a character", "com.nimbara.sensor.soc", false},
        {"a folder next to it", "com.nimbara.sensor.sock.new", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SensorSandbox box;
        const std::string folder = box.box().hostPath("/data");
        ASSERT_EQ(0, chown(folder.c_str(), 1000, 1000));
        ASSERT_EQ(0, chmod(folder.c_str(), 01771));
        const std::string item = folder + "/" + c.name;
        if (c.folder) {
            ASSERT_EQ(0, mkdir(item.c_str(), 0755));
            box.box().writeFile(std::string("/data/") + c.name + "/kept", "system's");
        } else {
            box.box().writeFile(std::string("/data/") + c.name, "system's");
        }
        ASSERT_EQ(0, chown(item.c_str(), 1000, 1000));
        box.start([](ExternalSensorInterface& d) { d.activate(0, 1, SENSOR_TYPE_LIGHT, 1); });
        Peer peer;
        ASSERT_TRUE(peer.connect(box.socketPath())) << "the device never listened";
        ASSERT_TRUE(peer.sendRecord(makeRecord(SENSOR_TYPE_LIGHT, 1, 0, true)));
        Delivered got;
        EXPECT_TRUE(box.nextEvent(got));
        EXPECT_EQ("", box.finish());
        EXPECT_EQ(0u, box.countLogs("Cannot listen: -2"));

        struct stat st {};
        ASSERT_EQ(0, lstat(item.c_str(), &st)) << "removed";
        EXPECT_EQ(1000u, st.st_uid);
        EXPECT_EQ(c.folder, S_ISDIR(st.st_mode));
        const std::string content = c.folder ? item + "/kept" : item;
        std::ifstream in(content);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ("system's", text);
    }
}

// A folder at the path cannot be replaced as a file is, and it is nobody's
// business of the device to remove it: each failed attempt says so, and
// the device listens once it has gone.
TEST_F(SensorDeviceSandbox, ReportsAFolderAtItsPathAndListensOnceItIsGone) {
    const std::string path = device.socketPath();
    ASSERT_EQ(0, mkdir(path.c_str(), 0755));
    device.box().writeFile(std::string(sensortest::kSocketInside) + "/kept", "x");
    ASSERT_EQ(0, chown(path.c_str(), 1000, 1000));
    startWithTypes({SENSOR_TYPE_LIGHT});
    const std::string reason =
        "Cannot listen: a folder is at /data/com.nimbara.sensor.sock; it is left as it is";
    ASSERT_TRUE(device.waitForLog(reason));
    device.collect(300);
    EXPECT_GE(device.countLogs("Cannot listen: -2"), 2u);
    EXPECT_EQ(device.countLogs("Cannot listen: -2"), device.countLogs(reason))
        << "each failed attempt tells why";
    for (const sensortest::Logged& line : device.logs()) {
        EXPECT_EQ(ANDROID_LOG_ERROR, line.prio) << line.text;
        EXPECT_FALSE(line.hasTag) << line.text;
    }
    struct stat st {};
    ASSERT_EQ(0, lstat((path + "/kept").c_str(), &st)) << "the folder's file was removed";

    ASSERT_EQ(0, unlink((path + "/kept").c_str()));
    ASSERT_EQ(0, rmdir(path.c_str()));
    Peer peer;
    ASSERT_TRUE(peer.connect(path, 5000));
    ASSERT_TRUE(peer.sendRecord(makeRecord(SENSOR_TYPE_LIGHT, 1, 0, true)));
    Delivered got;
    EXPECT_TRUE(device.nextEvent(got));
    EXPECT_EQ("", device.finish());
}

// The socket file's mode lets a peer connect that its credentials do not
// admit: once it is turned away, the device must still watch its name and
// set its socket up again when the name is taken away.
TEST_F(SensorDeviceSandbox, ARefusedPeerLeavesTheDeviceWatchingItsName) {
    std::string path;
    ASSERT_TRUE(startAndWaitForSocket(&path));
    ASSERT_EQ(0, chmod(path.c_str(), 0666));
    EXPECT_EQ("", sensortest::runPeerAs({12345, 12345, {}}, path,
                                        makeRecord(SENSOR_TYPE_ACCELEROMETER, 5, 1), true));
    ASSERT_NE("", device.nextLogStarting("Refused peer: pid "));

    ASSERT_EQ(0, unlink(path.c_str()));
    Peer peer;
    ASSERT_TRUE(peer.connect(path, 5000)) << "the device stayed on the socket it lost";
    ASSERT_TRUE(peer.sendRecord(makeRecord(SENSOR_TYPE_ACCELEROMETER, 5, 2, true)));
    Delivered got;
    ASSERT_TRUE(device.nextEvent(got));
    EXPECT_EQ(2, got.event.data[0]);
    EXPECT_EQ("", device.finish());
}

// A peer refused over and over must not fill the log: at most 10 lines in
// 10 s, and the number of the others once the wait is over. Every refusal
// is logged or counted.
TEST_F(SensorDeviceSandbox, RefusalsAreLoggedAtMostTenTimesInTenSecondsAndCounted) {
    std::string path;
    ASSERT_TRUE(startAndWaitForSocket(&path));
    ASSERT_EQ(0, chmod(path.c_str(), 0666));

    constexpr int kConnects = 2000;
    int countFds[2];
    ASSERT_EQ(0, pipe2(countFds, O_CLOEXEC));
    fflush(nullptr);
    const pid_t flooder = fork();
    ASSERT_GE(flooder, 0);
    if (flooder == 0) {
        if (setresgid(12345, 12345, 12345) != 0 || setresuid(12345, 12345, 12345) != 0) _exit(10);
        int connected = 0;
        for (int i = 0; i < kConnects; ++i) {
            Peer peer;
            connected += peer.connect(path, 1000);
        }
        if (write(countFds[1], &connected, sizeof(connected)) != sizeof(connected)) _exit(11);
        _exit(0);
    }
    close(countFds[1]);
    // The device's lines are read meanwhile: a device that logs every
    // refusal would otherwise fill the pipe and stop, and the flood with it.
    int connected = -1;
    pollfd done{countFds[0], POLLIN, 0};
    for (int waited = 0; waited < 30000 && ::poll(&done, 1, 0) == 0; waited += 50)
        device.collect(50);
    if (::poll(&done, 1, 0) == 1) nbio::readFully(countFds[0], &connected, sizeof(connected));
    close(countFds[0]);
    if (connected < 0) kill(flooder, SIGKILL);
    int status = 0;
    ASSERT_EQ(flooder, waitpid(flooder, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_GT(connected, kConnects / 2);

    // Queued behind the refused ones: the device reaches it after them.
    Peer admitted;
    ASSERT_TRUE(admitted.connect(path));
    ASSERT_TRUE(admitted.sendRecord(makeRecord(SENSOR_TYPE_ACCELEROMETER, 5, 1, true)));
    Delivered got;
    ASSERT_TRUE(device.nextEvent(got, 20000));
    EXPECT_EQ("", device.finish());

    size_t lines = 0;
    long counted = -1;
    for (const sensortest::Logged& line : device.logs()) {
        lines += line.text.rfind("Refused peer: pid ", 0) == 0;
        if (line.text.rfind("Refused peers not logged: ", 0) == 0)
            counted = atol(line.text.c_str() + strlen("Refused peers not logged: "));
    }
    EXPECT_LE(lines, 10u);
    EXPECT_GE(lines, 1u);
    EXPECT_EQ(connected, static_cast<long>(lines) + counted);
}

// The pause between failed attempts grows while the socket cannot be made
// and starts small again once a peer got through, so a device that lost
// its socket later is back soon.
TEST_F(SensorDeviceSandbox, PausesShortlyAgainAfterAPeerGotThrough) {
    SensorSandbox noData(false);
    noData.start([](ExternalSensorInterface& d) { d.activate(0, 1, SENSOR_TYPE_LIGHT, 1); });
    noData.collect(1500);  // pauses of 10 ms up to 640 ms: the next is 1 s
    noData.box().makeDir("/data", 0771);
    Peer peer;
    ASSERT_TRUE(peer.connect(noData.socketPath(), 5000));
    // A record of a type nobody switched on: poll() goes on waiting.
    ASSERT_TRUE(peer.sendRecord(makeRecord(SENSOR_TYPE_PRESSURE, 1, 0)));
    // The socket can no longer be made: a folder has taken its path.
    ASSERT_EQ(0, unlink(noData.socketPath().c_str()));
    ASSERT_EQ(0, mkdir(noData.socketPath().c_str(), 0755));
    const size_t before = noData.countLogs("Cannot listen: -2");
    peer.close();
    ASSERT_TRUE(noData.waitForLog(kPeerGone));
    noData.collect(700);
    EXPECT_GE(noData.countLogs("Cannot listen: -2") - before, 3u)
        << "pauses of 10, 20, 40 ms must follow the peer's leaving";

    ASSERT_EQ(0, rmdir(noData.socketPath().c_str()));
    ASSERT_TRUE(peer.connect(noData.socketPath(), 5000));
    ASSERT_TRUE(peer.sendRecord(makeRecord(SENSOR_TYPE_LIGHT, 1, 0, true)));
    Delivered got;
    EXPECT_TRUE(noData.nextEvent(got));
    EXPECT_EQ("", noData.finish());
}

TEST_F(SensorDeviceSandbox, WaitsLongerAndLongerWhileTheSocketCannotBeMade) {
    SensorSandbox noData(false);  // no /data: every bind fails
    noData.start([](ExternalSensorInterface& d) { d.activate(0, 1, SENSOR_TYPE_LIGHT, 1); });
    noData.collect(700);
    const size_t attempts = noData.countLogs("Cannot listen: -2");
    // Pauses of 10, 20, 40, ... ms: about seven attempts in 700 ms, where
    // retrying at once would make thousands.
    EXPECT_GE(attempts, 3u);
    EXPECT_LE(attempts, 10u);

    noData.box().makeDir("/data", 0771);
    Peer peer;
    ASSERT_TRUE(peer.connect(noData.socketPath(), 5000)) << "the device did not try again";
    ASSERT_TRUE(peer.sendRecord(makeRecord(SENSOR_TYPE_LIGHT, 1, 0, true)));
    Delivered got;
    EXPECT_TRUE(noData.nextEvent(got));
    EXPECT_EQ("", noData.finish());
}

}  // namespace
