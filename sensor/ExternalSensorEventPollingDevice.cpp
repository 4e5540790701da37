#include "sensor/ExternalSensorEventPollingDevice.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>

#include <log/log.h>
#include <utils/Singleton.h>

#include "internal/Eintr.h"
#include "internal/UniqueFd.h"
#include "sensor/internal/SocketAccess.h"

// Opens the file a bound local socket made (O_PATH); older C libraries'
// headers do not name it.
#ifndef SIOCUNIXFILE
#define SIOCUNIXFILE (SIOCPROTOPRIVATE + 0)
#endif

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
// How often a listener waiting for its peer checks that its name is still
// its own.
constexpr int kNameCheckMillis = 500;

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

// The name under which a listener is set up before it is renamed to path:
// in the same folder (so the rename is atomic) and of the same length (so
// every path that fits an address has a setup name that fits too). It is
// the path's last component behind a dot, less its last character
// ("/data/a.sock" -> "/data/.a.soc"), and always the same for one path, so
// that a setup cut short by a crash is cleared by the next one. False
// (errno EINVAL) for a path without a last component.
bool setupNameFor(const std::string& path, std::string& setup) {
    const size_t slash = path.rfind('/');
    const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string base = path.substr(baseStart);
    if (base.empty()) {
        errno = EINVAL;
        return false;
    }
    const std::string rest = base.substr(0, base.size() - 1);
    std::string name = "." + rest;
    if (name == "." || name == ".." || name == base) name = "#" + rest;
    if (name == base) name = "%" + rest;
    setup = path.substr(0, baseStart) + name;
    return true;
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

// Whether name is, at this moment, the file described by made.
bool holds(const std::string& name, const struct stat& made) {
    struct stat now {};
    if (lstat(name.c_str(), &now) != 0) return false;
    if (now.st_dev == made.st_dev && now.st_ino == made.st_ino) return true;
    errno = EEXIST;  // another file has taken the name
    return false;
}

// A descriptor (O_PATH) of the file that the bound socket fd made at name.
// The kernel hands it over itself (SIOCUNIXFILE, Linux 4.20, with
// CAP_NET_ADMIN); elsewhere name is opened without following a link and
// must be a socket this process's user made with no rights beyond 660.
UniqueFd openBoundFile(int fd, const std::string& name, struct stat& st) {
    UniqueFd file(ioctl(fd, SIOCUNIXFILE, 0));
    if (!file.valid()) {
        file.reset(
            retryOnEintr([&] { return open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
        if (!file.valid()) return file;
        if (fstat(file.get(), &st) != 0) return UniqueFd();
        if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 07777 & ~0660) != 0) {
            errno = EEXIST;
            return UniqueFd();
        }
        return file;
    }
    if (fstat(file.get(), &st) != 0) return UniqueFd();
    return file;
}

// Removes the setup name on a failed setup when it still holds the socket
// made (or when the socket's file was never identified), keeping errno.
class SetupName {
public:
    explicit SetupName(std::string name) : mName(std::move(name)) {}
    ~SetupName() {
        if (mDone) return;
        int saved = errno;
        if (!mKnown || holds(mName, mMade)) unlink(mName.c_str());
        errno = saved;
    }
    SetupName(const SetupName&) = delete;
    SetupName& operator=(const SetupName&) = delete;

    const std::string& name() const { return mName; }
    void identify(const struct stat& made) {
        mMade = made;
        mKnown = true;
    }
    void done() { mDone = true; }

private:
    std::string mName;
    struct stat mMade {};
    bool mKnown = false;
    bool mDone = false;
};

}  // namespace

ExternalSensorEventPollingDevice::ExternalSensorEventPollingDevice()
    : mSocket(-1), mReserved(0), mBufferStart(0), mBufferEnd(0) {}

ExternalSensorEventPollingDevice::~ExternalSensorEventPollingDevice() {
    dropConnection();
    clear();
}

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

namespace {

// Sets up the listener at path (see createListener); made receives the
// identity of the socket's file, so that its name can be checked later.
int setUpListener(const char* path, struct stat& made) {
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return -1;

    // Others may write the socket's folder and swap any name in it for a
    // link, so no name is trusted: the socket carries its mode before it is
    // bound (its file is made with 660 at most, narrowed by the umask), the
    // owner and the exact mode are set through a descriptor of the file the
    // bind made, and each name is checked to hold that file before the step
    // that uses it. The socket is set up under a setup name and renamed to
    // path only then, so path never names a socket with other rights, and
    // the rename replaces whatever file was at path.
    std::string setupPath;
    if (!setupNameFor(path, setupPath)) return -2;
    if (fchmod(fd.get(), 0660) != 0) return -2;
    // A setup name left by a setup that was cut short.
    unlink(setupPath.c_str());
    if (!bindTo(fd.get(), setupPath)) return -2;
    SetupName setup(setupPath);

    UniqueFd file = openBoundFile(fd.get(), setup.name(), made);
    if (!file.valid()) return -2;
    setup.identify(made);
    if (!holds(setup.name(), made)) return -2;
    if (!SocketAccess::resolve().applyTo(file.get(), made)) return -2;
    if (listen(fd.get(), kBacklog) != 0) return -3;
    if (!holds(setup.name(), made)) return -2;
    if (rename(setup.name().c_str(), path) != 0) return -2;
    setup.done();
    // Nobody could reach a socket renamed away at once; the next setup
    // takes its place.
    if (!holds(path, made)) return -2;
    return fd.release();
}

}  // namespace

int ExternalSensorEventPollingDevice::createListener(const char* path) {
    struct stat made {};
    return setUpListener(path, made);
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
    if (mSocket >= 0) return 1;

    struct stat file {};
    int made = setUpListener(kSocketPath, file);
    if (made < 0) {
        __android_log_print(ANDROID_LOG_ERROR, nullptr, "Cannot listen: %d", made);
        return 0;
    }
    // The listener's file already has its owner and mode, given through a
    // descriptor; setting them again through the path could reach a file
    // someone put there since.
    UniqueFd listener(made);
    // Whoever may write the folder may also remove or replace the socket's
    // name, and nobody could reach the listener any more: while no peer
    // comes, the name is checked now and then, and a listener that lost it
    // is set up again.
    for (;;) {
        pollfd ready{listener.get(), POLLIN, 0};
        int n = ::poll(&ready, 1, kNameCheckMillis);
        if (n != 0 && !(n < 0 && errno == EINTR)) break;  // a peer, or an error accept reports
        if (!holds(kSocketPath, file)) return 0;
    }
    int peer = waitForConnection(listener.get());
    listener.reset();
    if (peer < 0) {
        __android_log_print(ANDROID_LOG_ERROR, nullptr, "Cannot accept: %d", peer);
        return 0;
    }
    adoptPeer(peer);
    return 1;
}

void ExternalSensorEventPollingDevice::adoptPeer(int fd) {
    // The device owns its peer's descriptor: the one it held is closed.
    if (mSocket >= 0 && mSocket != fd) close(mSocket);
    mSocket = fd;
    mBufferStart = mBufferEnd = 0;
}

void ExternalSensorEventPollingDevice::dropConnection() { adoptPeer(-1); }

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
            received = recv(mSocket, mBuffer + mBufferEnd, sizeof(mBuffer) - mBufferEnd, 0);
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
