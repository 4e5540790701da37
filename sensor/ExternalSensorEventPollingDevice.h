// The external sensor bridge: a process-wide device through which a peer
// process feeds sensor events into the platform over a local stream socket,
// "/data/com.nimbara.sensor.sock".
//
// The peer writes records of exactly sizeof(sensors_event_t) (104) bytes,
// laid out as sensors_event_t. poll() delivers a record when
//   - a State exists for its `type` (made by activate()),
//   - that State's activation count is above 0,
//   - its `sensor` field is not 0, and
//   - at least the State's delay has passed since the State's last
//     delivered event.
// A delivered event is the record with `sensor` replaced by the handle given
// to activate() and `timestamp` by the time of delivery (CLOCK_MONOTONIC
// nanoseconds); the peer's `sensor` value goes to the caller through
// sensorOut. Other records are dropped.
//
// Connection: the first poll() makes the socket (mode 660, owner `system`,
// group `net_bt_admin`; see SocketAccess.h) and waits for one peer; a peer
// whose credentials do not admit it is logged (at most 10 lines in 10 s)
// and closed, and the device waits on, still watching its socket's name. When the peer goes away
// (or a receive fails) the next records come from the next peer to connect. A record cut short by
// the peer's leaving is dropped.
//
// Threads: the device takes no lock. poll() blocks on the caller's thread;
// activate(), setDelay() and poll() must not overlap.
//
//   ExternalSensorInterface* device = getExternalSensorDevice();
//   device->activate(0, 42, SENSOR_TYPE_ACCELEROMETER, 1);
//   device->setDelay(0, 0, SENSOR_TYPE_ACCELEROMETER, 20000000);  // 20 ms
//   sensors_event_t event;
//   int peerSensor = 0;
//   device->poll(&event, 1, peerSensor);   // event.sensor == 42
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <hardware/sensors.h>
#include <utils/KeyedVector.h>

#include "nbfunc_export.h"
#include "sensor/ExternalSensorInterface.h"

namespace android {

class ExternalSensorPeerAccess;

// The process-wide instance is Singleton<ExternalSensorEventPollingDevice>'s,
// made by getExternalSensorDevice(). Others can be made (the tests do), but
// all of them use the one socket path.
class NBFUNC_EXPORT ExternalSensorEventPollingDevice : public ::ExternalSensorInterface {
public:
    // What the device keeps per sensor type. Hosts may read it through
    // getSensorState(); the fields keep this order.
    struct State {
        int32_t count;      // activations minus deactivations; may go below 0
        int32_t delay;      // shortest time between delivered events, microseconds
        int32_t minDelay;   // lower bound of delay; 0
        int32_t id;         // id given to the first activate() of the type
        int32_t handle;     // written into delivered events' `sensor`
        int32_t type;       // the sensor type
        int64_t timestamp;  // delivery time of the last event, nanoseconds; 0 before
    };

    ExternalSensorEventPollingDevice();
    virtual ~ExternalSensorEventPollingDevice();
    ExternalSensorEventPollingDevice(const ExternalSensorEventPollingDevice&) = delete;
    ExternalSensorEventPollingDevice& operator=(const ExternalSensorEventPollingDevice&) = delete;

    // Counts enabled (non-zero) as +1, else -1, on the State of `type`,
    // making the State (with this id and handle) when it is the first call
    // for the type.
    virtual void activate(int id, int handle, int type, int enabled);
    // Stores periodNs / 1000 (microseconds, at least minDelay) as the delay
    // of `type`; nothing when the type has no State.
    virtual void setDelay(int id, int unused, int type, int64_t periodNs);
    // Waits, connecting to a peer as needed, for the next record it can
    // deliver and writes it to *event (one event, whatever count says).
    // sensorOut: in, a value for the State look-up (not part of the key);
    // out, the record's `sensor` field as the peer sent it. Returns 1.
    virtual int poll(sensors_event_t* event, int count, int& sensorOut);

    // The State of `type` (id is not part of the key), or null.
    State* getSensorState(int id, int type);
    // CLOCK_MONOTONIC in nanoseconds.
    static int64_t getTimestamp();
    // A listening socket at path, already owned and moded as described
    // above; any path that fits a sockaddr_un works. It is bound at path
    // itself, after whatever file was there is removed, and listens only
    // once its file has its owner and mode; no other name is used. A folder
    // at path is left alone. Returns the descriptor, or -1 (socket failed),
    // -2 (binding, or giving the file its owner and mode, failed: errno
    // EISDIR for a folder at path, EEXIST when path came to hold a file other
    // than the one the bind made), -3 (listen failed), with errno from the
    // failing call.
    int createListener(const char* path);
    // Accepts peers on listener until one is admitted; returns its
    // descriptor, or -1 when accepting fails. Refused peers are logged,
    // at most 10 lines in 10 s, and the number of the others after.
    int waitForConnection(int listener);
    // Gives the socket file at path owner `system`, group `net_bt_admin`,
    // mode 660, when it is the socket file this device made last (by
    // createListener() or poll()); anything else at path, a link, another
    // file or another socket, even one of the same name, is left alone
    // (errno EPERM when something else is there).
    void ensurePermission(const char* path);
    // 1 when a peer is connected, after making the socket and waiting for
    // one if none was; 0 on failure (logged).
    int isConnected();
    // Deletes every State.
    void clear();

private:
    // Tests and fuzzers hand the device a peer through it
    // (sensor/internal/ExternalSensorPeerAccess.h, not installed).
    friend class ExternalSensorPeerAccess;

    // Takes fd, a connected stream socket, as the peer, as if it had been
    // accepted and admitted on the device's socket; an earlier peer is
    // closed and its unread bytes dropped.
    void adoptPeer(int fd);

    static constexpr size_t kRecordSize = sizeof(sensors_event_t);
    // About 64 KiB: a full socket buffer's worth of records per receive.
    static constexpr size_t kBufferRecords = 630;

    static uint64_t getKey(int id, int type);
    static int transType(int type);

    // Receives until the buffer holds a whole record, after moving the
    // piece of one still unread to the front; false when the peer has gone
    // or the receive failed.
    bool fillBuffer();
    void dropConnection();
    // getSensorState for poll: a peer sends one type again and again, so
    // the State found last is kept for its type and checked in poll itself;
    // findStateOfType looks up any other type and keeps what it finds.
    State* stateOfType(int type);
    State* findStateOfType(int type);
    // Holds fd (O_PATH, owned) as the socket file this device made last,
    // closing the one it held.
    void keepOwnFile(int fd);

    int mSocket;                            // the peer (owned); -1 while none
    KeyedVector<uint64_t, State*> mStates;  // owned
    [[maybe_unused]] int32_t mReserved;     // 0; not used

    // Bytes received from the peer and not yet handed out, at
    // [mBufferStart, mBufferEnd): several records may arrive in one
    // receive, and a record may arrive in pieces.
    size_t mBufferStart;
    size_t mBufferEnd;
    unsigned char mBuffer[kRecordSize * kBufferRecords];

    // The socket file this device made last (O_PATH, owned), or -1: what
    // ensurePermission() may change. Held open, so its inode cannot be
    // taken by another file while the device compares with it.
    int mOwnFile;

    // The State that poll found last and its type; null when none is kept.
    // clear() forgets it with the States it deletes.
    State* mLastState;
    int mLastType;
};

}  // namespace android
