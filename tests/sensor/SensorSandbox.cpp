#include "SensorSandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <stddef.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include "internal/Eintr.h"
#include "sensor/ExternalSensorEventPollingDevice.h"
#include "support/io/ConnectWithDeadline.h"
#include "support/io/ReadFully.h"
#include "support/io/SendAll.h"
#include "support/io/WaitForChild.h"
#include "support/logcapture/LogCapture.h"

namespace sensortest {

namespace {

// What the child sends back, one write each (below PIPE_BUF, so whole).
struct Report {
    int32_t kind;  // 1 event, 2 log line
    int32_t result;
    int32_t sensorOut;
    int32_t prio;
    int32_t hasTag;
    char text[256];
    sensors_event_t event;
};
static_assert(sizeof(Report) < PIPE_BUF, "reports go through the pipe whole");

void writeReport(int fd, const Report& report) {
    android::retryOnEintr([&] { return write(fd, &report, sizeof(report)); });
}

void forwardLogLine(int prio, const char* tag, const char* text, void* cookie) {
    Report report{};
    report.kind = 2;
    report.prio = prio;
    report.hasTag = tag != nullptr;
    strncpy(report.text, text, sizeof(report.text) - 1);
    writeReport(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), report);
}

int remainingMs(int64_t deadlineNs) {
    int64_t left = (deadlineNs - monotonicNs()) / 1000000;
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void sleepMs(int ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    android::retryOnEintr([&] { return nanosleep(&pause, &pause); });
}

sensors_event_t makeRecord(int type, int sensor, float marker, bool stop) {
    sensors_event_t record;
    memset(&record, 0, sizeof(record));
    record.version = static_cast<int32_t>(sizeof(sensors_event_t));
    record.sensor = sensor;
    record.type = type;
    record.reserved0 = 0x5a5a;
    record.timestamp = 123456789;
    record.data[0] = marker;
    for (int i = 1; i < 15; ++i) record.data[i] = static_cast<float>(i) + 0.25f;
    record.data[15] = stop ? kStopMarker : 15.25f;
    record.flags = 0xa5a5a5a5u;
    record.reserved1[0] = 1;
    record.reserved1[1] = 2;
    record.reserved1[2] = 3;
    return record;
}

SensorSandbox::SensorSandbox(bool makeDataDir) {
    if (makeDataDir) mBox.makeDir("/data", 0771);
}

SensorSandbox::~SensorSandbox() {
    if (mStarted) mBox.wait(1);
    if (mReadFd >= 0) ::close(mReadFd);
}

void SensorSandbox::start(const std::function<void(ExternalSensorInterface&)>& setup,
                          int lookupValue) {
    if (mReadFd >= 0) ::close(mReadFd);
    mEvents.clear();
    mLogs.clear();
    mNextLog = 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) abort();
    mReadFd = fds[0];
    const int writeFd = fds[1];
    mPid = mBox.start([writeFd, setup, lookupValue]() -> std::string {
        nbtest::setLogEcho(false);
        nbtest::setLogSink(forwardLogLine, reinterpret_cast<void*>(static_cast<intptr_t>(writeFd)));
        ExternalSensorInterface* device = getExternalSensorDevice();
        // The child may have inherited a device the test process made.
        static_cast<android::ExternalSensorEventPollingDevice*>(device)->clear();
        setup(*device);
        for (;;) {
            Report report{};
            report.kind = 1;
            memset(&report.event, 0xee, sizeof(report.event));
            int sensorOut = lookupValue;
            report.result = device->poll(&report.event, 1, sensorOut);
            report.sensorOut = sensorOut;
            writeReport(writeFd, report);
            if (report.event.data[15] == kStopMarker) return "";
        }
    });
    ::close(writeFd);
    mStarted = true;
}

bool SensorSandbox::readReport(int timeoutMs) {
    pollfd ready{mReadFd, POLLIN, 0};
    if (android::retryOnEintr([&] { return ::poll(&ready, 1, timeoutMs); }) <= 0) return false;
    Report report;
    if (!nbio::readFully(mReadFd, &report, sizeof(report))) return false;  // the child has gone
    if (report.kind == 1) {
        Delivered delivered;
        delivered.result = report.result;
        delivered.sensorOut = report.sensorOut;
        delivered.event = report.event;
        mEvents.push_back(delivered);
    } else {
        mLogs.push_back(Logged{report.prio, report.hasTag != 0, report.text});
    }
    return true;
}

bool SensorSandbox::nextEvent(Delivered& event, int timeoutMs) {
    const int64_t deadline = monotonicNs() + int64_t{timeoutMs} * 1000000;
    while (mEvents.empty()) {
        if (!readReport(remainingMs(deadline))) return false;
    }
    event = mEvents.front();
    mEvents.pop_front();
    return true;
}

bool SensorSandbox::waitForLog(const std::string& text, int timeoutMs) {
    const int64_t deadline = monotonicNs() + int64_t{timeoutMs} * 1000000;
    for (;;) {
        if (countLogs(text) > 0) return true;
        if (!readReport(remainingMs(deadline))) return false;
    }
}

std::string SensorSandbox::nextLogStarting(const std::string& prefix, int timeoutMs) {
    const int64_t deadline = monotonicNs() + int64_t{timeoutMs} * 1000000;
    for (;;) {
        for (; mNextLog < mLogs.size(); ++mNextLog) {
            if (mLogs[mNextLog].text.compare(0, prefix.size(), prefix) == 0)
                return mLogs[mNextLog++].text;
        }
        if (!readReport(remainingMs(deadline))) return "";
    }
}

void SensorSandbox::collect(int timeoutMs) {
    const int64_t deadline = monotonicNs() + int64_t{timeoutMs} * 1000000;
    while (remainingMs(deadline) > 0) {
        if (!readReport(remainingMs(deadline))) {
            // The child has gone (or nothing came): wait out the time.
            int left = remainingMs(deadline);
            if (left > 0) sleepMs(left);
            return;
        }
    }
}

size_t SensorSandbox::countLogs(const std::string& text) const {
    size_t count = 0;
    for (const Logged& line : mLogs)
        if (line.text == text) ++count;
    return count;
}

std::string SensorSandbox::finish(int timeoutSeconds) {
    mStarted = false;
    mPid = -1;
    return mBox.wait(timeoutSeconds);
}

Peer::~Peer() { close(); }

bool Peer::connect(const std::string& path, int timeoutMs) {
    close();
    mFd = nbio::connectWithDeadline(
              path, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs),
              std::chrono::milliseconds(2))
              .fd;
    return mFd >= 0;
}

bool Peer::send(const void* bytes, size_t size) { return nbio::sendAll(mFd, bytes, size); }

bool Peer::waitForClose(int timeoutMs) {
    const int64_t deadline = monotonicNs() + int64_t{timeoutMs} * 1000000;
    for (;;) {
        pollfd ready{mFd, POLLIN, 0};
        if (android::retryOnEintr([&] { return ::poll(&ready, 1, remainingMs(deadline)); }) <= 0)
            return false;
        char byte;
        const ssize_t r = android::retryOnEintr([&] { return recv(mFd, &byte, 1, 0); });
        if (r == 0 || (r < 0 && errno == ECONNRESET)) return true;
        if (r < 0) return false;
    }
}

void Peer::close() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
}

std::string runPeerAs(const PeerIds& ids, const std::string& path, const sensors_event_t& record,
                      bool expectRefusal) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        if (setgroups(ids.groups.size(), ids.groups.data()) != 0 ||
            setresgid(ids.gid, ids.gid, ids.gid) != 0 || setresuid(ids.uid, ids.uid, ids.uid) != 0)
            _exit(10);
        Peer peer;
        if (!peer.connect(path)) _exit(11);
        // A refused peer may find its connection closed before its record
        // went out; only an admitted one must get it sent.
        if (!peer.sendRecord(record) && !expectRefusal) _exit(12);
        if (expectRefusal && !peer.waitForClose()) _exit(13);
        _exit(0);
    }
    const int status = nbio::waitForChild(pid);
    if (!WIFEXITED(status)) return "the peer process died";
    switch (WEXITSTATUS(status)) {
        case 0:
            return "";
        case 10:
            return "the peer could not take its ids";
        case 11:
            return "the peer could not connect";
        case 12:
            return "the peer could not send";
        case 13:
            return "the device did not close the refused peer's connection";
        default:
            return "the peer exited with " + std::to_string(WEXITSTATUS(status));
    }
}

}  // namespace sensortest
