#include "sensor/ExternalSensorEventPollingDevice.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <stddef.h>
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
#include <optional>

#include <log/log.h>
#include <utils/Singleton.h>

#include "internal/Eintr.h"
#include "internal/UniqueFd.h"
#include "sensor/internal/BoundFileIdentity.h"
#include "sensor/internal/RateLimit.h"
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

bool bindTo(int fd, const char* path) {
    sockaddr_un address{};
    const size_t length = strlen(path);
    if (length >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    // An empty address would bind to a name the kernel picks, with no file.
    if (length == 0) {
        errno = ENOENT;
        return false;
    }
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path, length + 1);
    const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    return bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0;
}

// Whether name is, at this moment, the file described by made.
bool holds(const char* name, const struct stat& made) {
    struct stat now {};
    if (lstat(name, &now) != 0) return false;
    if (now.st_dev == made.st_dev && now.st_ino == made.st_ino) return true;
    errno = EEXIST;  // another file has taken the name
    return false;
}

// A descriptor (O_PATH) of the file that the socket fd, just bound to
// path, made there; st receives its fstat. The kernel hands the file over
// itself (SIOCUNIXFILE, Linux 4.20, with CAP_NET_ADMIN); elsewhere path is
// opened without following a link and taken only when the kernel's socket
// diagnostics name that very file as the socket's. Either way the file must
// be a socket with that one name: a hard link of it somewhere else would
// carry the rights given to it there. errno EEXIST when path holds another
// file.
UniqueFd openBoundFile(int fd, const char* path, struct stat& st) {
    UniqueFd file(ioctl(fd, SIOCUNIXFILE, 0));
    if (file.valid()) {
        if (fstat(file.get(), &st) != 0) return UniqueFd();
    } else {
        file.reset(retryOnEintr([&] { return open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
        if (!file.valid()) return file;
        if (fstat(file.get(), &st) != 0 || !isBoundFile(fd, st)) return UniqueFd();
    }
    if (!S_ISSOCK(st.st_mode) || st.st_nlink != 1) {
        errno = EEXIST;
        return UniqueFd();
    }
    return file;
}

// On a failed setup, removes the socket file made at the path when the path
// still holds it (or when that file was never identified), keeping errno:
// a dead socket would only stand in the next peer's way.
class MadeFile {
public:
    explicit MadeFile(const char* path) : mPath(path) {}
    ~MadeFile() {
        if (mDone) return;
        int saved = errno;
        if (!mKnown || holds(mPath, mMade)) unlink(mPath);
        errno = saved;
    }
    MadeFile(const MadeFile&) = delete;
    MadeFile& operator=(const MadeFile&) = delete;

    void identify(const struct stat& made) {
        mMade = made;
        mKnown = true;
    }
    void done() { mDone = true; }

private:
    const char* mPath;
    struct stat mMade {};
    bool mKnown = false;
    bool mDone = false;
};

// At most kBurst "Refused peer" lines in a window of kWindowNs; the
// refusals beyond are counted and their number logged once the window is
// over, or when the wait ends. A peer refused over and over would
// otherwise fill the log as fast as it can connect.
class RefusalLog {
public:
    ~RefusalLog() { flush(); }
    RefusalLog() = default;
    RefusalLog(const RefusalLog&) = delete;
    RefusalLog& operator=(const RefusalLog&) = delete;

    void refused(const SocketAccess::Peer& ids) {
        const int64_t now = ExternalSensorEventPollingDevice::getTimestamp();
        if (!mOpen || now - mWindowStart >= kWindowNs) {
            flush();
            mOpen = true;
            mWindowStart = now;
            mLogged = 0;
        }
        if (mLogged >= kBurst) {
            ++mUnlogged;
            return;
        }
        ++mLogged;
        __android_log_print(ANDROID_LOG_ERROR, nullptr, "Refused peer: pid %d uid %u gid %u",
                            static_cast<int>(ids.pid), static_cast<unsigned>(ids.uid),
                            static_cast<unsigned>(ids.gid));
    }

private:
    static constexpr unsigned kBurst = 10;
    static constexpr int64_t kWindowNs = 10000000000LL;  // 10 s

    void flush() {
        if (mUnlogged == 0) return;
        __android_log_print(ANDROID_LOG_ERROR, nullptr, "Refused peers not logged: %u", mUnlogged);
        mUnlogged = 0;
    }

    bool mOpen = false;  // a window has begun
    int64_t mWindowStart = 0;
    unsigned mLogged = 0;
    unsigned mUnlogged = 0;
};

// Accepts one queued peer on listener: its descriptor when admitted,
// kNobody when it was turned away (and closed) or had gone, -1 when
// accepting failed.
constexpr int kNobody = -2;
int acceptOne(int listener, const SocketAccess& access, RefusalLog& refusals) {
    UniqueFd peer(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer.valid()) {
        // A peer that gave up while queued, or a signal: nobody to admit.
        if (errno == EINTR || errno == ECONNABORTED) return kNobody;
        return -1;
    }
    SocketAccess::Peer ids;
    if (SocketAccess::readPeer(peer.get(), ids) && access.admits(ids.uid, ids.gid, ids.groups))
        return peer.release();
    refusals.refused(ids);
    return kNobody;
}

}  // namespace

ExternalSensorEventPollingDevice::ExternalSensorEventPollingDevice()
    : mSocket(-1),
      mReserved(0),
      mBufferStart(0),
      mBufferEnd(0),
      mOwnFile(-1),
      mLastState(nullptr),
      mLastType(0) {}

ExternalSensorEventPollingDevice::~ExternalSensorEventPollingDevice() {
    dropConnection();
    keepOwnFile(-1);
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
    mLastState = nullptr;
    for (size_t i = 0; i < mStates.size(); ++i) delete mStates.valueAt(i);
    mStates.clear();
}

inline ExternalSensorEventPollingDevice::State* ExternalSensorEventPollingDevice::stateOfType(
    int type) {
    if (mLastState != nullptr && mLastType == type) return mLastState;
    return findStateOfType(type);
}

// Kept out of poll, whose every record would otherwise pay for the
// registers the look-up needs.
[[gnu::noinline]] ExternalSensorEventPollingDevice::State*
ExternalSensorEventPollingDevice::findStateOfType(int type) {
    // A State, once made, lives until clear(): a type without one is
    // looked up each time, as one may be made for it.
    State* state = getSensorState(0, type);
    if (state != nullptr) {
        mLastState = state;
        mLastType = type;
    }
    return state;
}

int64_t ExternalSensorEventPollingDevice::getTimestamp() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

namespace {

// Sets up the listener at path (see createListener); made receives the
// identity of the socket's file, so that its name can be checked later,
// and file a descriptor (O_PATH) of that file.
int setUpListener(const char* path, struct stat& made, UniqueFd& file) {
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return -1;

    // Others may write the socket's folder and put any file under any name
    // in it, so the path is the only name used there, and no name is
    // trusted: the socket carries its mode before it is bound (its file is
    // made with 660 at most, narrowed by the umask), it is bound at the path
    // itself, the file the bind made is identified by the kernel, and the
    // owner and exact mode are given through a descriptor of that file. It
    // listens only then, so no peer reaches it before it has its rights.
    if (fchmod(fd.get(), 0660) != 0) return -2;
    // Whatever was at the path, as the bind cannot replace a file. A
    // failure shows as the bind's.
    unlink(path);
    if (!bindTo(fd.get(), path)) {
        struct stat there {};
        // A folder cannot be removed like a file, and nobody should get it
        // removed by naming it here: say so instead.
        if (errno == EADDRINUSE && lstat(path, &there) == 0 && S_ISDIR(there.st_mode))
            errno = EISDIR;
        return -2;
    }
    MadeFile cleanup(path);

    file = openBoundFile(fd.get(), path, made);
    if (!file.valid()) return -2;
    cleanup.identify(made);
    if (!SocketAccess::resolve().applyTo(file.get(), made)) return -2;
    if (listen(fd.get(), kBacklog) != 0) return -3;
    if (!holds(path, made)) return -2;
    cleanup.done();
    return fd.release();
}

}  // namespace

int ExternalSensorEventPollingDevice::createListener(const char* path) {
    struct stat made {};
    UniqueFd file;
    const int listener = setUpListener(path, made, file);
    if (listener >= 0) keepOwnFile(file.release());
    return listener;
}

void ExternalSensorEventPollingDevice::keepOwnFile(int fd) {
    if (mOwnFile >= 0 && mOwnFile != fd) close(mOwnFile);
    mOwnFile = fd;
}

void ExternalSensorEventPollingDevice::ensurePermission(const char* path) {
    // Only the socket file this device made last: anything else at the
    // path (a link, a file, a hard link of another daemon's socket, a
    // socket someone else bound) is left as it is.
    UniqueFd there(retryOnEintr([&] { return open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
    if (!there.valid()) return;
    struct stat at {};
    if (fstat(there.get(), &at) != 0) return;
    struct stat own {};
    if (mOwnFile < 0 || fstat(mOwnFile, &own) != 0 || !S_ISSOCK(at.st_mode) ||
        at.st_dev != own.st_dev || at.st_ino != own.st_ino) {
        errno = EPERM;
        return;
    }
    SocketAccess::resolve().applyTo(mOwnFile, own);
}

int ExternalSensorEventPollingDevice::waitForConnection(int listener) {
    const SocketAccess access = SocketAccess::resolve();
    RefusalLog refusals;
    for (;;) {
        const int peer = acceptOne(listener, access, refusals);
        if (peer != kNobody) return peer;
    }
}

int ExternalSensorEventPollingDevice::isConnected() {
    if (mSocket >= 0) return 1;

    struct stat file {};
    UniqueFd ownFile;
    int made = setUpListener(kSocketPath, file, ownFile);
    if (made < 0) {
        const int error = errno;
        __android_log_print(ANDROID_LOG_ERROR, nullptr, "Cannot listen: %d", made);
        if (error == EISDIR)
            __android_log_print(ANDROID_LOG_ERROR, nullptr,
                                "Cannot listen: a folder is at %s; it is left as it is",
                                kSocketPath);
        return 0;
    }
    keepOwnFile(ownFile.release());
    // The listener's file already has its owner and mode, given through a
    // descriptor; setting them again through the path could reach a file
    // someone put there since.
    UniqueFd listener(made);
    // Who is admitted is looked up when the first peer comes.
    std::optional<SocketAccess> access;
    RefusalLog refusals;
    // Whoever may write the folder may also remove or replace the socket's
    // name, and nobody could reach the listener any more: while no peer is
    // admitted, the name is checked now and then, and after each refused
    // peer, and a listener that lost it is set up again.
    for (;;) {
        pollfd ready{listener.get(), POLLIN, 0};
        int n = ::poll(&ready, 1, kNameCheckMillis);
        if (n > 0 || (n < 0 && errno != EINTR)) {
            // A peer, or an error that accept reports.
            if (!access) access = SocketAccess::resolve();
            const int peer = acceptOne(listener.get(), *access, refusals);
            if (peer >= 0) {
                adoptPeer(peer);
                return 1;
            }
            if (peer != kNobody) {
                __android_log_print(ANDROID_LOG_ERROR, nullptr, "Cannot accept: %d", peer);
                return 0;
            }
        }
        if (!holds(kSocketPath, file)) return 0;
    }
}

void ExternalSensorEventPollingDevice::adoptPeer(int fd) {
    // The device owns its peer's descriptor: the one it held is closed.
    if (mSocket >= 0 && mSocket != fd) close(mSocket);
    mSocket = fd;
    mBufferStart = mBufferEnd = 0;
}

void ExternalSensorEventPollingDevice::dropConnection() { adoptPeer(-1); }

bool ExternalSensorEventPollingDevice::fillBuffer() {
    while (mBufferEnd - mBufferStart < kRecordSize) {
        if (mBufferStart > 0) {
            // Less than a record is left: move it to the front to make room.
            // The records handed out before it are no longer needed.
            const size_t left = mBufferEnd - mBufferStart;
            if (left > 0) memmove(mBuffer, mBuffer + mBufferStart, left);
            mBufferEnd = left;
            mBufferStart = 0;
        }
        ssize_t received;
        do {
            received = recv(mSocket, mBuffer + mBufferEnd, sizeof(mBuffer) - mBufferEnd, 0);
        } while (received < 0 && errno == EINTR);
        if (received <= 0) return false;
        mBufferEnd += static_cast<size_t>(received);
    }
    return true;
}

int ExternalSensorEventPollingDevice::poll(sensors_event_t* event, int /*count*/, int& sensorOut) {
    RetryPause pause;
    for (;;) {
        // Most records are already in the buffer, received with many
        // others. A whole record there means a peer is connected: the
        // buffer is emptied whenever the peer changes or goes.
        if (mBufferEnd - mBufferStart < kRecordSize) {
            if (mSocket < 0 && !isConnected()) {
                pause.wait();
                continue;
            }
            pause.reset();
            if (!fillBuffer()) {
                __android_log_print(ANDROID_LOG_ERROR, nullptr, "recv failed or peer shutdown");
                dropConnection();
                continue;
            }
        }
        // Read in place: a record that is not delivered is never copied.
        // It stays where it is until the next receive, which then moves
        // what follows it to the front of the buffer.
        const unsigned char* record = mBuffer + mBufferStart;
        mBufferStart += kRecordSize;

        int32_t sensor = 0;
        int32_t type = 0;
        memcpy(&sensor, record + offsetof(sensors_event_t, sensor), sizeof(sensor));
        memcpy(&type, record + offsetof(sensors_event_t, type), sizeof(type));

        State* state = stateOfType(type);
        if (state == nullptr || state->count <= 0 || sensor == 0) continue;

        const int64_t now = getTimestamp();
        if (comesTooSoon(now - state->timestamp, state->delay)) continue;

        state->timestamp = now;
        sensorOut = sensor;
        memcpy(event, record, kRecordSize);
        event->sensor = state->handle;
        event->timestamp = now;
        return 1;
    }
}

}  // namespace android
