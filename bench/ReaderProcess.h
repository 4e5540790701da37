// A reader of sensor records in a forked child, fed by this process over a
// local stream socket, for timing one side of a socket transfer.
//
// Three kinds of reader:
//   kDevice  the library's sensor device, poll() after poll(). Its socket
//            path is fixed ("/data/com.nimbara.sensor.sock"), so the child
//            first unshares its mount namespace (every mount made private)
//            and chroots into a temporary root holding data/; this process
//            reaches the socket through the root's path outside. Needs root.
//   kLimit   a plain listening socket in the same temporary root, read by
//            BareDelivery below: receives of 64 KiB and one clock read per
//            record. The lower bound of the device's cost.
//   kPlain   a plain listening socket, read with a blocking loop of recv of
//            one record (104 bytes) at a time and no delivery rules.
//
// The child reads recordsPerAck records, writes one byte back on a pipe,
// and so on; a record whose data[15] is kStopMarker ends it. Each delivered
// record is checked (the device's handle, the peer's sensor value), and a
// failure ends the child with a message that waitAck() hands back.
//
//   ReaderProcess reader;
//   std::string failure = reader.start(ReaderProcess::kDevice, 4096);
//   reader.send(records, 4096 * sizeof(sensors_event_t));
//   reader.waitAck(&failure);
//   reader.stop();
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include <hardware/sensors.h>

namespace nbbench {

class ReaderProcess {
public:
    enum Kind { kDevice, kLimit, kPlain };

    // The floor of the device's delivery on the benchmark's stream, where
    // every record is of the one switched-on type, names a sensor and is
    // due (delay 0): whole records taken from receives of up to 64 KiB, and
    // per record the one read of the monotonic clock its timestamp needs,
    // the handle put in `sensor`. None of the device's checks, which on
    // this stream always pass.
    class BareDelivery {
    public:
        BareDelivery(int fd, int handle) : mFd(fd), mHandle(handle) {}
        // The next record as the device delivers it; false when the peer
        // has gone.
        bool next(sensors_event_t* event, int& sensorOut);

    private:
        static constexpr size_t kRecord = sizeof(sensors_event_t);
        static constexpr size_t kBuffer = 630 * kRecord;

        int mFd;
        int mHandle;
        size_t mStart = 0;
        size_t mEnd = 0;
        alignas(8) unsigned char mBytes[kBuffer];
    };

    static constexpr int kPeerSensor = 5;  // the records' `sensor`
    static constexpr int kHandle = 42;     // the device's handle for them
    static constexpr float kStopMarker = -4242.0f;

    ReaderProcess() = default;
    ~ReaderProcess();
    ReaderProcess(const ReaderProcess&) = delete;
    ReaderProcess& operator=(const ReaderProcess&) = delete;

    // "" when a device can run in a sandbox here, else why not (no root, no
    // mount namespaces). Probed once.
    static std::string sandboxUnavailable();

    // An accelerometer record from the peer; data[15] = kStopMarker when stop.
    static sensors_event_t record(bool stop = false);

    // Starts the child and connects to it; "" or what failed. In counted
    // mode the child's instructions are dumped under "<label> reader".
    std::string start(Kind kind, size_t recordsPerAck, const std::string& label);
    // Writes all of bytes to the child's socket in one send (repeated only
    // when the kernel takes less).
    bool send(const void* bytes, size_t size);
    // Waits for the child's next acknowledgement; false with the reason.
    bool waitAck(std::string* failure);
    // Sends the stop record, waits for the child (killing it when it does
    // not end within two seconds) and removes the temporary root.
    void stop();

private:
    std::string connectToChild(const std::string& path);
    std::string childFailure();

    std::string mRoot;
    pid_t mChild = -1;
    int mAckFd = -1;
    int mSocket = -1;
};

}  // namespace nbbench
