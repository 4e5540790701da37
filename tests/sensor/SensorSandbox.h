// Runs the library's sensor device in a sandboxed child (its own mount
// namespace, chrooted into a temporary root holding /data), while the test
// plays the peer through the socket file's real path outside the chroot.
//
// The child makes the device, lets the test's setup activate sensors, then
// calls poll() again and again. Each delivered event and each log line goes
// back to the test through a pipe. The child ends after delivering an event
// whose data[15] is kStopMarker.
//
//   SensorSandbox device;
//   device.start([](ExternalSensorInterface& d) { d.activate(0, 42, 1, 1); });
//   Peer peer;
//   ASSERT_TRUE(peer.connect(device.socketPath()));
//   peer.sendRecord(makeRecord(1, 5, 1.0f, true));
//   Delivered event;
//   ASSERT_TRUE(device.nextEvent(event));
//   EXPECT_EQ("", device.finish());
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <hardware/sensors.h>

#include "sensor/ExternalSensorInterface.h"
#include "support/sandbox/ChrootSandbox.h"

namespace sensortest {

constexpr const char* kSocketInside = "/data/com.nimbara.sensor.sock";
constexpr float kStopMarker = -4242.0f;

// A record as a peer sends it: version 104, the type and sensor, data[0] =
// marker, data[1..14] a pattern, data[15] kStopMarker when stop is set.
sensors_event_t makeRecord(int type, int sensor, float marker, bool stop = false);

int64_t monotonicNs();

struct Delivered {
    int result = 0;     // what poll() returned
    int sensorOut = 0;  // what poll() wrote to its third argument
    sensors_event_t event{};
};

struct Logged {
    int prio = 0;
    bool hasTag = false;
    std::string text;
};

class SensorSandbox {
public:
    SensorSandbox(bool makeDataDir = true);
    ~SensorSandbox();
    SensorSandbox(const SensorSandbox&) = delete;
    SensorSandbox& operator=(const SensorSandbox&) = delete;

    nbtest::ChrootSandbox& box() { return mBox; }
    std::string socketPath() const { return mBox.hostPath(kSocketInside); }

    // Starts the device; setup runs on it before the first poll().
    // lookupValue is put into poll()'s third argument before each call.
    // After finish() a new device can be started on the same root; what
    // the last one reported is forgotten.
    void start(const std::function<void(ExternalSensorInterface&)>& setup, int lookupValue = 0);
    // The child's pid while it runs.
    pid_t pid() const { return mPid; }

    // The next delivered event; false when none came within timeoutMs.
    bool nextEvent(Delivered& event, int timeoutMs = 5000);
    // Waits until a log line with exactly this text came; false on timeout.
    bool waitForLog(const std::string& text, int timeoutMs = 5000);
    // Waits for the next log line starting with prefix, after the one this
    // returned last; its text, or "" on timeout.
    std::string nextLogStarting(const std::string& prefix, int timeoutMs = 5000);
    // Reads what the child reports for timeoutMs; useful to count log lines.
    void collect(int timeoutMs);
    // Every log line seen so far.
    const std::vector<Logged>& logs() const { return mLogs; }
    size_t countLogs(const std::string& text) const;

    // Waits for the child to end; "" when it ended well.
    std::string finish(int timeoutSeconds = 10);

private:
    // Reads one report within timeoutMs into the queues; false on timeout.
    bool readReport(int timeoutMs);

    nbtest::ChrootSandbox mBox;
    int mReadFd = -1;
    pid_t mPid = -1;
    bool mStarted = false;
    std::deque<Delivered> mEvents;
    std::vector<Logged> mLogs;
    size_t mNextLog = 0;  // where nextLogStarting() looks from
};

// The test's end of a connection to the device.
class Peer {
public:
    Peer() = default;
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Connects, trying again while the socket is missing or not listening.
    bool connect(const std::string& path, int timeoutMs = 5000);
    bool send(const void* bytes, size_t size);
    bool sendRecord(const sensors_event_t& record) { return send(&record, sizeof(record)); }
    // True when the device closed its end within timeoutMs.
    bool waitForClose(int timeoutMs = 5000);
    void close();

private:
    int mFd = -1;
};

// Credentials for a peer run in a forked process.
struct PeerIds {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

// Forks a process that takes ids, connects to path and sends record. When
// expectRefusal is set it then waits for the device to close the
// connection. Returns "" when all went as expected, else what did not.
std::string runPeerAs(const PeerIds& ids, const std::string& path, const sensors_event_t& record,
                      bool expectRefusal);

void sleepMs(int ms);

}  // namespace sensortest
