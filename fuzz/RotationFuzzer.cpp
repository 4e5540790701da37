// Sensor event rotation over arbitrary events and rotation values. The
// event is a heap record of exactly sizeof(sensors_event_t) bytes taken
// from the input; the result and every byte of the event afterwards are
// compared with the rotation table: vector types turn (x, y) and leave the
// rest, orientation turns (azimuth, pitch, roll), rotation 4 answers 2 for a
// type that can turn and changes nothing, anything else changes nothing.
//
// Input: rotation i32, then up to 104 bytes of event (zero-padded). Each
// input is also tried with the rotations 0 to 5 and with its type forced
// into the table's range, so every row is reached from any event.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include <hardware/sensors.h>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "sensor/EventRotation.h"

using nbfuzz::FuzzInput;

namespace {

bool rotatesAsVector(int type) {
    return type == 1 || type == 2 || type == 4 || type == 9 || type == 10 || type == 11;
}

// What the event must look like afterwards, and the result.
int expected(sensors_event_t* event, int rotation) {
    const int type = event->type;
    float* d = event->data;
    if (rotatesAsVector(type)) {
        const float x = d[0], y = d[1];
        switch (rotation) {
            case 1:
                d[0] = -y;
                d[1] = x;
                return 1;
            case 2:
                d[0] = -x;
                d[1] = -y;
                return 1;
            case 3:
                d[0] = y;
                d[1] = -x;
                return 1;
            case 4:
                return 2;
            default:
                return 0;
        }
    }
    if (type == 3) {
        const float a = d[0], p = d[1], r = d[2];
        switch (rotation) {
            case 1:
                d[0] = a < 270 ? a + 90 : a - 270;
                d[1] = r;
                d[2] = p;
                return 1;
            case 2:
                d[0] = a >= 180 ? a - 180 : a + 180;
                d[1] = -p;
                d[2] = -r;
                return 1;
            case 3:
                d[0] = a > 90 ? a - 90 : a + 270;
                d[1] = -r;
                d[2] = -p;
                return 1;
            case 4:
                return 2;
            default:
                return 0;
        }
    }
    return 0;
}

void check(const sensors_event_t& original, int rotation) {
    // Exactly one record on the heap: nothing past it may be touched.
    std::unique_ptr<sensors_event_t> event(new sensors_event_t(original));
    sensors_event_t want = original;
    const int result = processEventBeforeSend(event.get(), rotation);
    NBFUZZ_CHECK(result == expected(&want, rotation));
    // Bit for bit: the same operations on the same values give the same
    // bits, NaN payloads included.
    NBFUZZ_CHECK(memcmp(event.get(), &want, sizeof(want)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int rotation = in.i32();
    sensors_event_t event;
    memset(&event, 0, sizeof(event));
    const std::string bytes = in.bytes(sizeof(event));
    memcpy(&event, bytes.data(), bytes.size());

    check(event, rotation);
    for (int r = 0; r <= 5; ++r) check(event, r);
    sensors_event_t inRange = event;
    inRange.type = static_cast<int32_t>(static_cast<uint32_t>(event.type) % 15);  // 0..14
    for (int r = 0; r <= 5; ++r) check(inRange, r);
    return 0;
}
