#include "ReaderProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "Counted.h"
#include "internal/Eintr.h"
#include "sensor/ExternalSensorInterface.h"
#include "support/io/ConnectWithDeadline.h"
#include "support/io/ReadAll.h"
#include "support/io/ReadFully.h"
#include "support/io/SendAll.h"
#include "support/io/WaitForChild.h"
#include "support/io/WriteAll.h"
#include "support/sandbox/ChrootSandbox.h"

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

// The reader's normal end: in counted mode its instructions since it began
// reading are dumped under "<label> reader" first.
[[noreturn]] void finish(const std::string& label) {
    if (nbbench::countedRounds() > 0) {
        const std::string name = label + " reader";
        CALLGRIND_DUMP_STATS_AT(name.c_str());
    }
    _exit(0);
}

// Where counting starts: after the reader's setup.
void startCounting() {
    if (nbbench::countedRounds() > 0) CALLGRIND_ZERO_STATS;
}

void ack(int ackFd) {
    if (!nbio::writeAll(ackFd, &kAck, 1)) _exit(1);
}

// The library's device: poll() until the stop record.
// Counted mode: valgrind does not know fchmodat2, the call the device uses
// on its socket where the root has no /proc, so this child's own mount
// namespace gets /proc in the root first (the sandbox's namespace, made
// from this one, keeps it).
std::string mountProcForValgrind(const std::string& root) {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("making mounts private: ") + strerror(errno);
    const std::string proc = root + "/proc";
    if (mkdir(proc.c_str(), 0555) != 0 ||
        mount("proc", proc.c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return std::string("mounting /proc in the root: ") + strerror(errno);
    return "";
}

[[noreturn]] void runDevice(const std::string& root, size_t perAck, int ackFd,
                            const std::string& label) {
    std::string failure = countedRounds() > 0 ? mountProcForValgrind(root) : "";
    if (failure.empty()) failure = nbtest::ChrootSandbox::enter(root);
    if (!failure.empty()) childFail(ackFd, failure);
    ExternalSensorInterface* device = getExternalSensorDevice();
    device->activate(0, ReaderProcess::kHandle, SENSOR_TYPE_ACCELEROMETER, 1);
    device->setDelay(0, 0, SENSOR_TYPE_ACCELEROMETER, 0);
    startCounting();
    for (;;) {
        for (size_t i = 0; i < perAck; ++i) {
            sensors_event_t event;
            int sensorOut = 0;
            device->poll(&event, 1, sensorOut);
            if (event.data[15] == ReaderProcess::kStopMarker) finish(label);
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

// The floor of the device's delivery, until the stop record or the peer's
// end.
[[noreturn]] void runLimit(const std::string& path, size_t perAck, int ackFd,
                           const std::string& label) {
    ReaderProcess::BareDelivery delivery(acceptOne(path, ackFd), ReaderProcess::kHandle);
    startCounting();
    for (;;) {
        for (size_t i = 0; i < perAck; ++i) {
            sensors_event_t event;
            int sensorOut = 0;
            if (!delivery.next(&event, sensorOut)) finish(label);
            if (event.data[15] == ReaderProcess::kStopMarker) finish(label);
            if (sensorOut != ReaderProcess::kPeerSensor || event.sensor != ReaderProcess::kHandle)
                childFail(ackFd, "the bare delivery delivered an event it should not have");
        }
        ack(ackFd);
    }
}

// A plain socket: recv of one record at a time until the stop record or
// the peer's end.
[[noreturn]] void runPlain(const std::string& path, size_t perAck, int ackFd,
                           const std::string& label) {
    const int peer = acceptOne(path, ackFd);
    startCounting();
    for (;;) {
        for (size_t i = 0; i < perAck; ++i) {
            sensors_event_t event;
            if (!nbio::readFully(peer, &event, sizeof(event))) finish(label);
            if (event.data[15] == ReaderProcess::kStopMarker) finish(label);
            if (event.sensor != ReaderProcess::kPeerSensor)
                childFail(ackFd, "a record came garbled");
        }
        ack(ackFd);
    }
}

}  // namespace

bool ReaderProcess::BareDelivery::next(sensors_event_t* event, int& sensorOut) {
    while (mEnd - mStart < kRecord) {
        memmove(mBytes, mBytes + mStart, mEnd - mStart);
        mEnd -= mStart;
        mStart = 0;
        const ssize_t n =
            android::retryOnEintr([&] { return recv(mFd, mBytes + mEnd, kBuffer - mEnd, 0); });
        if (n <= 0) return false;
        mEnd += static_cast<size_t>(n);
    }
    memcpy(event, mBytes + mStart, kRecord);
    mStart += kRecord;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    sensorOut = event->sensor;
    event->sensor = mHandle;
    event->timestamp = static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    return true;
}

ReaderProcess::~ReaderProcess() { stop(); }

std::string ReaderProcess::sandboxUnavailable() {
    static const std::string reason = []() -> std::string {
        if (geteuid() != 0)
            return "needs root: the device's socket path is fixed, so it runs chrooted in its own "
                   "mount namespace";
        char root[] = "/tmp/nbfunc-bench-probe-XXXXXX";
        if (mkdtemp(root) == nullptr) return std::string("mkdtemp: ") + strerror(errno);
        // Counted mode: the probe's profile, written on its end inside the
        // root, needs the folder there too (and is not kept).
        std::error_code ignored;
        if (*profileFolder() != '\0')
            std::filesystem::create_directories(std::string(root) + profileFolder(), ignored);
        fflush(nullptr);
        pid_t pid = fork();
        if (pid < 0) return std::string("fork: ") + strerror(errno);
        if (pid == 0) _exit(nbtest::ChrootSandbox::enter(root).empty() ? 0 : 1);
        const int status = nbio::waitForChild(pid);
        std::filesystem::remove_all(root, ignored);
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

std::string ReaderProcess::start(Kind kind, size_t recordsPerAck, const std::string& label) {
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
    // Counted mode: callgrind writes the chrooted child's profile to the
    // same absolute path, which must exist inside the root; stop() moves
    // what it wrote out.
    if (kind == kDevice && *profileFolder() != '\0') {
        std::error_code failed;
        std::filesystem::create_directories(mRoot + profileFolder(), failed);
        if (failed) return "making the profile folder in the root: " + failed.message();
    }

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
        if (kind == kDevice) runDevice(mRoot, recordsPerAck, fds[1], label);
        if (kind == kLimit) runLimit(mRoot + kLimitSocket, recordsPerAck, fds[1], label);
        runPlain(mRoot + kPlainSocket, recordsPerAck, fds[1], label);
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
        if (*profileFolder() != '\0') {
            const std::filesystem::path inside = mRoot + profileFolder();
            for (const auto& entry : std::filesystem::directory_iterator(inside, ignored)) {
                std::filesystem::rename(
                    entry.path(), std::filesystem::path(profileFolder()) / entry.path().filename(),
                    ignored);
            }
        }
        std::filesystem::remove_all(mRoot, ignored);
        mRoot.clear();
    }
}

}  // namespace nbbench
