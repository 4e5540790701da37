// Sensor records from a peer: a byte stream cut into arbitrary chunks goes
// through a real stream socket pair into the device's receive path, with
// arbitrary activations and delays before and between the polls.
//
// The device reads from the socket pair's one end, handed to it with
// ExternalSensorPeerAccess::adoptPeer() as if a peer had connected on its socket; a writer thread
// sends the stream into the other end. Every poll() must return; it
// blocks until it has a record to deliver and, when the peer goes away,
// waits for a new one on the device's fixed socket path. So the writer never
// closes its end while the device reads, and every stream ends with a
// stop record that the device must deliver: its type is one that only the
// target switches on (a record of the stream with that type gets another),
// with no delay, and the stream is padded with zero bytes to whole records
// before it. The polls go on until the stop record comes out. (Each record's
// reserved word, which the device passes through unread, is set to the
// record's position, so that equal records can be told apart.)
//
// Each delivered event is checked against the stream and a model of the
// per-type states: it must be the next record, in stream order, whose type
// is switched on and whose sensor field is not 0, except that a record of a
// type with a delay may be dropped while its period has not passed; it
// carries the type's handle and the delivery time, the rest of the record
// unchanged; the peer's sensor field comes back through sensorOut.
//
// Input (integers little-endian):
//   mode u8: bit 0 clear: each chunk is its own write, sent once the device
//            has read everything before it (so each receive gets one
//            chunk); set: the whole stream in one write
//   then operations, at most kMaxOperations:
//   0  activate   id i32, handle i32, type u8 (% 16), enabled i8
//   1  setDelay   type u8 (% 16), period ns i64
//   2  chunk      length u8, that many bytes of stream
//   3  poll       sensorOut i32: the value passed to the next poll. Each 3
//                 ends a group of activations and delays: the first group
//                 is applied before the first poll, the group after the
//                 n-th 3 once the n-th poll has returned. Polls go on with
//                 sensorOut 0 once the 3s run out.
#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <hardware/sensors.h>
#include <standin/LogSink.h>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "sensor/ExternalSensorEventPollingDevice.h"
#include "sensor/internal/ExternalSensorPeerAccess.h"
#include "support/io/SendAll.h"

using android::ExternalSensorEventPollingDevice;
using nbfuzz::FuzzInput;

namespace {

constexpr size_t kMaxOperations = 256;
constexpr size_t kMaxStreamBytes = 64 * sizeof(sensors_event_t);
constexpr int32_t kStopType = 0x53544f50;  // only the target switches it on
constexpr int32_t kStopHandle = 4242;
constexpr size_t kRecordSize = sizeof(sensors_event_t);

struct ModelState {
    int32_t count = 0;
    int32_t delay = 0;
    int32_t id = 0;
    int32_t handle = 0;
    int64_t lastDelivery = 0;
};

struct Control {
    enum Kind { kActivate, kDelay } kind;
    int32_t id;
    int32_t handle;
    int32_t type;
    int32_t enabled;
    int64_t periodNs;
};

class Model {
public:
    void apply(const Control& c) {
        if (c.kind == Control::kActivate) {
            auto it = states.find(c.type);
            if (it == states.end()) {
                ModelState made;
                made.id = c.id;
                made.handle = c.handle;
                it = states.emplace(c.type, made).first;
            }
            it->second.count += c.enabled != 0 ? 1 : -1;
        } else {
            auto it = states.find(c.type);
            if (it == states.end()) return;
            int64_t micros = c.periodNs / 1000;
            if (micros > std::numeric_limits<int32_t>::max())
                micros = std::numeric_limits<int32_t>::max();
            if (micros < 0) micros = 0;  // the minimum delay
            it->second.delay = static_cast<int32_t>(micros);
        }
    }

    // The device's states must be the model's.
    void compare(ExternalSensorEventPollingDevice& device) const {
        for (const auto& [type, want] : states) {
            ExternalSensorEventPollingDevice::State* got = device.getSensorState(0, type);
            NBFUZZ_CHECK(got != nullptr);
            NBFUZZ_CHECK(got->count == want.count && got->delay == want.delay &&
                         got->minDelay == 0);
            NBFUZZ_CHECK(got->id == want.id && got->handle == want.handle && got->type == type);
            NBFUZZ_CHECK(got->timestamp == want.lastDelivery);
        }
    }

    ModelState* find(int32_t type) {
        auto it = states.find(type);
        return it == states.end() ? nullptr : &it->second;
    }

    std::map<int32_t, ModelState> states;
};

// Sends the stream into the writer's end: chunk by chunk, each once the
// device has read all before it, or all at once.
void writeStream(int writer, int readerView, const std::vector<std::string>& chunks, bool atOnce) {
    std::string all;
    if (atOnce) {
        for (const std::string& chunk : chunks) all += chunk;
    }
    const std::vector<std::string> single{all};
    const std::vector<std::string>& pieces = atOnce ? single : chunks;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        NBFUZZ_CHECK(nbio::sendAll(writer, piece.data(), piece.size()));
        if (i + 1 == pieces.size()) break;
        // Wait until the device has taken every byte: the next chunk then
        // arrives alone.
        for (;;) {
            int queued = 0;
            NBFUZZ_CHECK(ioctl(readerView, FIONREAD, &queued) == 0);
            if (queued == 0) break;
            sched_yield();
        }
    }
}

bool sameRecord(const sensors_event_t& delivered, const sensors_event_t& sent) {
    sensors_event_t want = sent;
    want.sensor = delivered.sensor;
    want.timestamp = delivered.timestamp;
    return memcmp(&want, &delivered, kRecordSize) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The library's log lines only when asked for: NBFUZZ_LOG=1 when replaying a finding.
    standin_log_set_stderr(getenv("NBFUZZ_LOG") != nullptr);
    signal(SIGPIPE, SIG_IGN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const bool atOnce = (in.u8() & 1) != 0;

    // Decode: the controls before the first poll, then the controls after
    // each poll; the chunks of the stream; the sensorOut of each poll.
    std::vector<std::vector<Control>> phases(1);
    std::vector<int32_t> sensorOuts;
    std::vector<std::string> chunks;
    size_t streamBytes = 0;
    for (size_t n = 0; n < kMaxOperations && !in.empty(); ++n) {
        switch (in.u8() % 4) {
            case 0: {
                Control c{Control::kActivate, in.i32(), in.i32(), 0, 0, 0};
                c.type = in.u8() % 16;
                c.enabled = in.i8();
                phases.back().push_back(c);
                break;
            }
            case 1: {
                Control c{Control::kDelay, 0, 0, 0, 0, 0};
                c.type = in.u8() % 16;
                c.periodNs = in.i64();
                phases.back().push_back(c);
                break;
            }
            case 2: {
                std::string chunk = in.bytes(in.u8());
                if (streamBytes + chunk.size() > kMaxStreamBytes)
                    chunk.resize(kMaxStreamBytes - streamBytes);
                streamBytes += chunk.size();
                if (!chunk.empty()) chunks.push_back(chunk);
                break;
            }
            case 3:
                sensorOuts.push_back(in.i32());
                phases.emplace_back();
                break;
        }
    }

    // The stream as records: each record's reserved word (passed through
    // unread) is set to its position, so that equal records can be told
    // apart; a record with the stop type gets another type; the last record
    // is padded with zero bytes; the stop record follows.
    std::string stream;
    for (const std::string& chunk : chunks) stream += chunk;
    const size_t padding = (kRecordSize - stream.size() % kRecordSize) % kRecordSize;
    if (padding > 0) {
        chunks.push_back(std::string(padding, '\0'));
        stream.append(padding, '\0');
    }
    std::vector<sensors_event_t> records(stream.size() / kRecordSize + 1);
    memcpy(records.data(), stream.data(), stream.size());
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        if (records[i].type == kStopType) records[i].type = kStopType ^ 1;
        records[i].reserved0 = static_cast<int32_t>(i);
        memcpy(&stream[i * kRecordSize], &records[i], kRecordSize);
    }
    sensors_event_t& stop = records.back();
    memset(&stop, 0, kRecordSize);
    stop.version = kRecordSize;
    stop.sensor = 1;
    stop.type = kStopType;
    stop.reserved0 = -1;
    stop.data[0] = 1.5f;
    // Cut the (patched) stream back into its chunks, the stop record last.
    {
        size_t offset = 0;
        for (std::string& chunk : chunks) {
            chunk = stream.substr(offset, chunk.size());
            offset += chunk.size();
        }
        chunks.push_back(std::string(reinterpret_cast<const char*>(&stop), kRecordSize));
    }

    int pair[2];
    NBFUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
    const int readerView = dup(pair[0]);  // to see what the device has not read yet
    NBFUZZ_CHECK(readerView >= 0);

    Model model;
    {
        ExternalSensorEventPollingDevice device;
        device.activate(0, kStopHandle, kStopType, 1);
        model.apply(Control{Control::kActivate, 0, kStopHandle, kStopType, 1, 0});
        android::ExternalSensorPeerAccess::adoptPeer(device, pair[0]);

        std::thread writer(writeStream, pair[1], readerView, std::cref(chunks), atOnce);

        size_t next = 0;  // the first record the device has not taken yet
        for (size_t turn = 0;; ++turn) {
            if (turn < phases.size()) {
                for (const Control& c : phases[turn]) {
                    if (c.kind == Control::kActivate) {
                        device.activate(c.id, c.handle, c.type, c.enabled);
                    } else {
                        device.setDelay(c.id, 0, c.type, c.periodNs);
                    }
                    model.apply(c);
                }
                model.compare(device);
            }

            sensors_event_t event;
            memset(&event, 0xa5, sizeof(event));
            int sensorOut = turn < sensorOuts.size() ? sensorOuts[turn] : 0;
            const int64_t before = ExternalSensorEventPollingDevice::getTimestamp();
            NBFUZZ_CHECK(device.poll(&event, 1, sensorOut) == 1);
            const int64_t after = ExternalSensorEventPollingDevice::getTimestamp();
            NBFUZZ_CHECK(event.timestamp >= before && event.timestamp <= after);

            // Which record came out: records before it must have been
            // undeliverable, or dropped by their type's rate limit.
            bool found = false;
            for (; next < records.size(); ++next) {
                const sensors_event_t& record = records[next];
                ModelState* state = model.find(record.type);
                if (state == nullptr || state->count <= 0 || record.sensor == 0) continue;
                const bool periodPassed =
                    (event.timestamp - state->lastDelivery) / 1000 >= state->delay;
                if (sameRecord(event, record) && periodPassed) {
                    NBFUZZ_CHECK(event.sensor == state->handle);
                    NBFUZZ_CHECK(sensorOut == record.sensor);
                    state->lastDelivery = event.timestamp;
                    found = true;
                    break;
                }
                // Not delivered: the period must not have passed when the
                // poll began, or the record would have gone out.
                NBFUZZ_CHECK((before - state->lastDelivery) / 1000 < state->delay);
            }
            NBFUZZ_CHECK(found);
            if (next + 1 == records.size()) break;  // the stop record
            ++next;
        }
        writer.join();
        model.compare(device);
    }  // the device closes its end
    close(readerView);
    close(pair[1]);
    return 0;
}
