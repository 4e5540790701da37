#include "ReaderProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "internal/Eintr.h"
#include "sensor/ExternalSensorInterface.h"
#include "support/ChrootSandbox.h"
#include "support/io/ConnectWithDeadline.h"
#include "support/io/ReadAll.h"
#include "support/io/ReadFully.h"
#include "support/io/SendAll.h"
#include "support/io/WaitForChild.h"
#include "support/io/WriteAll.h"

namespace nbbench {

namespace {

constexpr const char* kDeviceSocket = "/data/com.nimbara.sensor.sock";
constexpr const char* kPlainSocket = "/data/plain.sock";
constexpr const char* kLimitSocket = "/data/limit.sock";
constexpr char kAck = 'A';
constexpr char kFailed = 'E';

int64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleepMs(long ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    android::retryOnEintr([&] { return nanosleep(&pause, &pause); });
}

[[noreturn]] void childFail(int ackFd, const std::string& why) {
    std::string text(1, kFailed);
    text += why;
    nbio::writeAll(ackFd, text.data(), text.size());
    _exit(1);
}

void ack(int ackFd) {
    if (!nbio::writeAll(ackFd, &kAck, 1)) _exit(1);
}

// The library's device: poll() until the stop record.
[[noreturn]] void runDevice(const std::string& root, size_t perAck, int ackFd) {
    std::string failure = nbtest::ChrootSandbox::enter(root);
    if (!failure.empty()) childFail(ackFd, failure);
    ExternalSensorInterface* device = getExternalSensorDevice();
    device->activate(0, ReaderProcess::kHandle, SENSOR_TYPE_ACCELEROMETER, 1);
    device->setDelay(0, 0, SENSOR_TYPE_ACCELEROMETER, 0);
    for (;;) {
        for (size_t i = 0; i < perAck; ++i) {
            sensors_event_t event;
            int sensorOut = 0;
            device->poll(&event, 1, sensorOut);
            if (event.data[15] == ReaderProcess::kStopMarker) _exit(0);
            if (sensorOut != ReaderProcess::kPeerSensor || event.sensor != ReaderProcess::kHandle)
                childFail(ackFd, "the device delivered an event it should not have");
        }
        ack(ackFd);
    }
}

// A plain listening socket at path; the first peer to connect.
int acceptOne(const std::string& path, int ackFd) {
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) childFail(ackFd, std::string("socket: ") + strerror(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) childFail(ackFd, "socket path too long");
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 5) != 0)
        childFail(ackFd, std::string("listening: ") + strerror(errno));
    const int peer =
        android::retryOnEintr([&] { return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); });
    if (peer < 0) childFail(ackFd, std::string("accept: ") + strerror(errno));
    close(listener);
    return peer;
}

// The device's delivery rules written plainly, until the stop record or
// the peer's end.
[[noreturn]] void runLimit(const std::string& path, size_t perAck, int ackFd) {
    ReaderProcess::Delivery delivery(acceptOne(path, ackFd));
    delivery.activate(ReaderProcess::kHandle, SENSOR_TYPE_ACCELEROMETER, 1);
    delivery.setDelay(SENSOR_TYPE_ACCELEROMETER, 0);
    for (;;) {
        for (size_t i = 0; i < perAck; ++i) {
            sensors_event_t event;
            int sensorOut = 0;
            if (!delivery.next(&event, sensorOut)) _exit(0);
            if (event.data[15] == ReaderProcess::kStopMarker) _exit(0);
            if (sensorOut != ReaderProcess::kPeerSensor || event.sensor != ReaderProcess::kHandle)
                childFail(ackFd, "the plain delivery delivered an event it should not have");
        }
        ack(ackFd);
    }
}

// A plain socket: recv of one record at a time until the stop record or
// the peer's end.
[[noreturn]] void runPlain(const std::string& path, size_t perAck, int ackFd) {
    const int peer = acceptOne(path, ackFd);
    for (;;) {
        for (size_t i = 0; i < perAck; ++i) {
            sensors_event_t event;
            if (!nbio::readFully(peer, &event, sizeof(event))) _exit(0);
            if (event.data[15] == ReaderProcess::kStopMarker) _exit(0);
            if (event.sensor != ReaderProcess::kPeerSensor)
                childFail(ackFd, "a record came garbled");
        }
        ack(ackFd);
    }
}

}  // namespace

void ReaderProcess::Delivery::activate(int handle, int type, int enabled) {
    for (Sensor& sensor : mSensors) {
        if (sensor.type == type) {
            sensor.count += enabled != 0 ? 1 : -1;
            return;
        }
    }
    mSensors.push_back({type, enabled != 0 ? 1 : -1, 0, handle, 0});
}

void ReaderProcess::Delivery::setDelay(int type, int64_t periodNs) {
    for (Sensor& sensor : mSensors)
        if (sensor.type == type) sensor.delayUs = periodNs / 1000;
}

bool ReaderProcess::Delivery::next(sensors_event_t* event, int& sensorOut) {
    for (;;) {
        if (mEnd - mStart < kRecord) {
            memmove(mBytes, mBytes + mStart, mEnd - mStart);
            mEnd -= mStart;
            mStart = 0;
            const ssize_t n =
                android::retryOnEintr([&] { return recv(mFd, mBytes + mEnd, kBuffer - mEnd, 0); });
            if (n <= 0) return false;
            mEnd += static_cast<size_t>(n);
            continue;
        }
        sensors_event_t record;
        memcpy(&record, mBytes + mStart, kRecord);
        mStart += kRecord;
        Sensor* sensor = nullptr;
        for (Sensor& s : mSensors)
            if (s.type == record.type) sensor = &s;
        if (sensor == nullptr || sensor->count <= 0 || record.sensor == 0) continue;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t ns = static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
        if ((ns - sensor->last) / 1000 < sensor->delayUs) continue;
        sensor->last = ns;
        sensorOut = record.sensor;
        record.sensor = sensor->handle;
        record.timestamp = ns;
        memcpy(event, &record, kRecord);
        return true;
    }
}

ReaderProcess::~ReaderProcess() { stop(); }

std::string ReaderProcess::sandboxUnavailable() {
    static const std::string reason = []() -> std::string {
        if (geteuid() != 0)
            return "needs root: the device's socket path is fixed, so it runs chrooted in its own "
                   "mount namespace";
        char root[] = "/tmp/nbfunc-bench-probe-XXXXXX";
        if (mkdtemp(root) == nullptr) return std::string("mkdtemp: ") + strerror(errno);
        fflush(nullptr);
        pid_t pid = fork();
        if (pid < 0) return std::string("fork: ") + strerror(errno);
        if (pid == 0) _exit(nbtest::ChrootSandbox::enter(root).empty() ? 0 : 1);
        const int status = nbio::waitForChild(pid);
        rmdir(root);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "cannot unshare a mount namespace and chroot here";
        return "";
    }();
    return reason;
}

sensors_event_t ReaderProcess::record(bool stop) {
    sensors_event_t event;
    memset(&event, 0, sizeof(event));
    event.version = static_cast<int32_t>(sizeof(sensors_event_t));
    event.sensor = kPeerSensor;
    event.type = SENSOR_TYPE_ACCELEROMETER;
    event.timestamp = 1;
    event.data[0] = 0.25f;
    event.data[1] = 9.75f;
    event.data[2] = 0.5f;
    event.data[15] = stop ? kStopMarker : 0.0f;
    return event;
}

std::string ReaderProcess::start(Kind kind, size_t recordsPerAck) {
    if (kind == kDevice) {
        std::string why = sandboxUnavailable();
        if (!why.empty()) return why;
    }
    char root[] = "/tmp/nbfunc-bench-XXXXXX";
    if (mkdtemp(root) == nullptr) return std::string("mkdtemp: ") + strerror(errno);
    mRoot = root;
    chmod(root, 0755);
    if (mkdir((mRoot + "/data").c_str(), 0771) != 0)
        return std::string("mkdir: ") + strerror(errno);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::string("pipe: ") + strerror(errno);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::string("fork: ") + strerror(errno);
    }
    if (pid == 0) {
        close(fds[0]);
        if (kind == kDevice) runDevice(mRoot, recordsPerAck, fds[1]);
        if (kind == kLimit) runLimit(mRoot + kLimitSocket, recordsPerAck, fds[1]);
        runPlain(mRoot + kPlainSocket, recordsPerAck, fds[1]);
    }
    close(fds[1]);
    mChild = pid;
    mAckFd = fds[0];
    return connectToChild(mRoot + (kind == kDevice  ? kDeviceSocket
                                   : kind == kLimit ? kLimitSocket
                                                    : kPlainSocket));
}

std::string ReaderProcess::connectToChild(const std::string& path) {
    bool childEnded = false;
    auto childRuns = [&] {
        // The child may have failed before it listened.
        pollfd ready{mAckFd, POLLIN, 0};
        childEnded = ::poll(&ready, 1, 0) > 0;
        return !childEnded;
    };
    const nbio::Connection connection =
        nbio::connectWithDeadline(path, std::chrono::steady_clock::now() + std::chrono::seconds(5),
                                  std::chrono::milliseconds(1), childRuns);
    if (connection.fd >= 0) {
        mSocket = connection.fd;
        return "";
    }
    if (childEnded) return childFailure();
    if (connection.socketFailed) return std::string("socket: ") + strerror(connection.error);
    if (connection.error == ENAMETOOLONG) return "socket path too long: " + path;
    return std::string("connecting to the reader: ") + strerror(connection.error);
}

std::string ReaderProcess::childFailure() {
    const std::string text = nbio::readAll(mAckFd);
    if (!text.empty() && text[0] == kFailed) return text.substr(1);
    return "the reader ended";
}

bool ReaderProcess::send(const void* bytes, size_t size) {
    return nbio::sendAll(mSocket, bytes, size);
}

bool ReaderProcess::waitAck(std::string* failure) {
    char byte = 0;
    const bool got = nbio::readFully(mAckFd, &byte, 1);
    if (got && byte == kAck) return true;
    *failure = got && byte == kFailed ? childFailure() : "the reader ended";
    return false;
}

void ReaderProcess::stop() {
    if (mSocket >= 0) {
        sensors_event_t last = record(true);
        send(&last, sizeof(last));
        close(mSocket);
        mSocket = -1;
    }
    if (mChild > 0) {
        int status = 0;
        const int64_t deadline = nowMs() + 2000;
        pid_t done;
        while ((done = waitpid(mChild, &status, WNOHANG)) == 0 && nowMs() < deadline) sleepMs(1);
        if (done == 0) {
            kill(mChild, SIGKILL);
            nbio::waitForChild(mChild);
        }
        mChild = -1;
    }
    if (mAckFd >= 0) {
        close(mAckFd);
        mAckFd = -1;
    }
    if (!mRoot.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
        mRoot.clear();
    }
}

}  // namespace nbbench
