#include "sensor/ExternalSensorEventPollingDevice.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <limits>
#include <memory>
#include <string>

#include <log/log.h>
#include <utils/Singleton.h>

#include "sensor/internal/SocketAccess.h"

ANDROID_SINGLETON_STATIC_INSTANCE(android::ExternalSensorEventPollingDevice)

extern "C" ExternalSensorInterface* getExternalSensorDevice() {
    return &android::Singleton<android::ExternalSensorEventPollingDevice>::getInstance();
}

namespace android {

using sensorbridge::SocketAccess;
using sensorbridge::UniqueFd;

namespace {

constexpr const char* kSocketPath = "/data/com.nimbara.sensor.sock";
constexpr int kBacklog = 5;

// Pause between failed attempts to get a peer, so that a socket that
// cannot be made does not keep a core busy: 10 ms, doubling up to 1 s.
class RetryPause {
public:
    void wait() {
        timespec pause{mMillis / 1000, (mMillis % 1000) * 1000000L};
        // An interrupted pause just ends early; the next attempt follows.
        nanosleep(&pause, nullptr);
        mMillis = mMillis * 2 > kMaxMillis ? kMaxMillis : mMillis * 2;
    }
    void reset() { mMillis = kFirstMillis; }

private:
    static constexpr long kFirstMillis = 10;
    static constexpr long kMaxMillis = 1000;
    long mMillis = kFirstMillis;
};

// The name under which a listener is set up before it is renamed to path,
// in the same folder so that the rename is atomic.
std::string setupName(const char* path) {
    return std::string(path) + "." + std::to_string(getpid()) + ".new";
}

bool bindTo(int fd, const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    return bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

void removeKeepingErrno(const std::string& path) {
    int saved = errno;
    unlink(path.c_str());
    errno = saved;
}

}  // namespace

ExternalSensorEventPollingDevice::ExternalSensorEventPollingDevice()
    : mReserved(0), mBufferStart(0), mBufferEnd(0) {}

ExternalSensorEventPollingDevice::~ExternalSensorEventPollingDevice() { clear(); }

uint64_t ExternalSensorEventPollingDevice::getKey(int /*id*/, int type) {
    return (uint64_t{1} << 32) | static_cast<uint32_t>(transType(type));
}

int ExternalSensorEventPollingDevice::transType(int type) { return type; }

ExternalSensorEventPollingDevice::State* ExternalSensorEventPollingDevice::getSensorState(
    int id, int type) {
    ssize_t index = mStates.indexOfKey(getKey(id, type));
    return index < 0 ? nullptr : mStates.valueAt(static_cast<size_t>(index));
}

void ExternalSensorEventPollingDevice::activate(int id, int handle, int type, int enabled) {
    State* state = getSensorState(id, type);
    if (state == nullptr) {
        std::unique_ptr<State> made(new State{0, 0, 0, id, handle, type, 0});
        mStates.add(getKey(id, type), made.get());
        state = made.release();
    }
    state->count += enabled != 0 ? 1 : -1;
}

void ExternalSensorEventPollingDevice::setDelay(int id, int /*unused*/, int type,
                                                int64_t periodNs) {
    State* state = getSensorState(id, type);
    if (state == nullptr) return;
    // Microseconds, held in 32 bits: a period beyond that range (over
    // 35 minutes) is held as the largest one instead of wrapping round.
    int64_t micros = periodNs / 1000;
    if (micros > std::numeric_limits<int32_t>::max()) micros = std::numeric_limits<int32_t>::max();
    if (micros < state->minDelay) micros = state->minDelay;
    state->delay = static_cast<int32_t>(micros);
}

void ExternalSensorEventPollingDevice::clear() {
    for (size_t i = 0; i < mStates.size(); ++i) delete mStates.valueAt(i);
    mStates.clear();
}

int64_t ExternalSensorEventPollingDevice::getTimestamp() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

int ExternalSensorEventPollingDevice::createListener(const char* path) {
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return -1;

    // The socket is bound and given its owner and mode under a setup name,
    // and renamed to path only then: path never names a socket that others
    // could reach with wider rights, and the rename replaces whatever file
    // was at path.
    const std::string setup = setupName(path);
    unlink(setup.c_str());
    if (!bindTo(fd.get(), setup)) return -2;
    if (!SocketAccess::resolve().apply(setup.c_str())) {
        removeKeepingErrno(setup);
        return -2;
    }
    if (listen(fd.get(), kBacklog) != 0) {
        removeKeepingErrno(setup);
        return -3;
    }
    if (rename(setup.c_str(), path) != 0) {
        removeKeepingErrno(setup);
        return -2;
    }
    return fd.release();
}

void ExternalSensorEventPollingDevice::ensurePermission(const char* path) {
    SocketAccess::resolve().apply(path);
}

int ExternalSensorEventPollingDevice::waitForConnection(int listener) {
    const SocketAccess access = SocketAccess::resolve();
    for (;;) {
        UniqueFd peer(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer.valid()) {
            // A peer that gave up while queued, or a signal: wait on.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return -1;
        }
        SocketAccess::Peer ids;
        if (SocketAccess::readPeer(peer.get(), ids) && access.admits(ids.uid, ids.gid, ids.groups))
            return peer.release();
        __android_log_print(ANDROID_LOG_ERROR, nullptr, "Refused peer: pid %d uid %u gid %u",
                            static_cast<int>(ids.pid), static_cast<unsigned>(ids.uid),
                            static_cast<unsigned>(ids.gid));
    }
}

int ExternalSensorEventPollingDevice::isConnected() {
    if (mSocket.valid()) return 1;

    int made = createListener(kSocketPath);
    if (made < 0) {
        __android_log_print(ANDROID_LOG_ERROR, nullptr, "Cannot listen: %d", made);
        return 0;
    }
    UniqueFd listener(made);
    ensurePermission(kSocketPath);
    int peer = waitForConnection(listener.get());
    listener.reset();
    if (peer < 0) {
        __android_log_print(ANDROID_LOG_ERROR, nullptr, "Cannot accept: %d", peer);
        return 0;
    }
    mSocket.reset(peer);
    mBufferStart = mBufferEnd = 0;
    return 1;
}

void ExternalSensorEventPollingDevice::adoptPeer(int fd) {
    mSocket.reset(fd);
    mBufferStart = mBufferEnd = 0;
}

void ExternalSensorEventPollingDevice::dropConnection() {
    mSocket.reset();
    mBufferStart = mBufferEnd = 0;
}

bool ExternalSensorEventPollingDevice::receiveRecord(sensors_event_t& record) {
    while (mBufferEnd - mBufferStart < kRecordSize) {
        if (mBufferStart > 0) {
            // Less than a record is left: move it to the front to make room.
            memmove(mBuffer, mBuffer + mBufferStart, mBufferEnd - mBufferStart);
            mBufferEnd -= mBufferStart;
            mBufferStart = 0;
        }
        ssize_t received;
        do {
            received = recv(mSocket.get(), mBuffer + mBufferEnd, sizeof(mBuffer) - mBufferEnd, 0);
        } while (received < 0 && errno == EINTR);
        if (received <= 0) return false;
        mBufferEnd += static_cast<size_t>(received);
    }
    memcpy(&record, mBuffer + mBufferStart, kRecordSize);
    mBufferStart += kRecordSize;
    if (mBufferStart == mBufferEnd) mBufferStart = mBufferEnd = 0;
    return true;
}

int ExternalSensorEventPollingDevice::poll(sensors_event_t* event, int /*count*/, int& sensorOut) {
    RetryPause pause;
    for (;;) {
        if (!isConnected()) {
            pause.wait();
            continue;
        }
        pause.reset();

        sensors_event_t record;
        if (!receiveRecord(record)) {
            __android_log_print(ANDROID_LOG_ERROR, nullptr, "recv failed or peer shutdown");
            dropConnection();
            continue;
        }

        State* state = getSensorState(sensorOut, record.type);
        if (state == nullptr || state->count <= 0 || record.sensor == 0) continue;

        // The delay is held in microseconds; compare in the same unit.
        const int64_t now = getTimestamp();
        if ((now - state->timestamp) / 1000 < state->delay) continue;

        state->timestamp = now;
        sensorOut = record.sensor;
        record.sensor = state->handle;
        record.timestamp = now;
        memcpy(event, &record, kRecordSize);
        return 1;
    }
}

}  // namespace android
