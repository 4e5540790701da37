// Touch transcoding over arbitrary action sequences, rectangles, viewports
// and coordinates (NaN, infinities, huge values included). Each sample's
// pointer array is a heap array of exactly its count, so a read past it is
// caught. The result and every coordinate are compared with a model of the
// latch and the mapping: a gesture is mapped from a down that lands inside
// the rectangle through its up or cancel, one single-precision operation at
// a time, clamped to the left/top edge and then to the right/bottom edge;
// axes other than X and Y are never touched.
//
// Input, one operation after another (integers little-endian), at most
// kMaxOperations:
//   0..3  sample     action (a byte below 0x80 gives action byte % 8, any
//                    other byte is followed by an i32 action), count u8 % 41,
//                    per pointer: axes u8 (bit 0 X, bit 1 Y, bit 2 pressure
//                    set), x f32, y f32, pressure f32
//   4     setViewport       left, top, right, bottom i32
//   5     setTranscodeRect  x, y, width, height i32
//   6     reset
//   7     dump
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include <input/Input.h>
#include <utils/String8.h>
#include <utils/StrongPointer.h>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "input/TouchInputMapperUtil.h"

using android::PointerCoords;
using android::String8;
using android::TouchInputMapperUtil;
using nbfuzz::FuzzInput;

namespace {

constexpr size_t kMaxOperations = 256;
constexpr unsigned int kMaxPointers = 40;

struct Model {
    int left = 0, top = 0, right = 0, bottom = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool latched = false;

    static float edge(int origin, int size) {
        return static_cast<float>(
            static_cast<int32_t>(static_cast<uint32_t>(origin) + static_cast<uint32_t>(size)));
    }

    // One coordinate: subtract, multiply, divide, add, then the two clamps.
    static float map(float value, int origin, int size, int low, int high) {
        const float l = static_cast<float>(low);
        const float h = static_cast<float>(high);
        const float span = h - l;
        float result = value - static_cast<float>(origin);
        result = result * span;
        result = result / static_cast<float>(size);
        result = result + l;
        if (result < l) result = l;
        if (result > h) result = h;
        return result;
    }

    int transcode(int action, PointerCoords* coords, unsigned int count) {
        if (!latched && action == AMOTION_EVENT_ACTION_DOWN && count > 0) {
            const float px = coords[0].getAxisValue(AMOTION_EVENT_AXIS_X);
            const float py = coords[0].getAxisValue(AMOTION_EVENT_AXIS_Y);
            latched = px >= static_cast<float>(x) && px < edge(x, width) &&
                      py >= static_cast<float>(y) && py < edge(y, height);
        }
        if (!latched) return 0;
        for (unsigned int i = 0; i < count; ++i) {
            const float px =
                map(coords[i].getAxisValue(AMOTION_EVENT_AXIS_X), x, width, left, right);
            const float py =
                map(coords[i].getAxisValue(AMOTION_EVENT_AXIS_Y), y, height, top, bottom);
            coords[i].setAxisValue(AMOTION_EVENT_AXIS_X, px);
            coords[i].setAxisValue(AMOTION_EVENT_AXIS_Y, py);
        }
        if (action == AMOTION_EVENT_ACTION_UP || action == AMOTION_EVENT_ACTION_CANCEL)
            latched = false;
        return 1;
    }
};

bool sameValue(float a, float b) {
    if (isnan(a) && isnan(b)) return true;
    return memcmp(&a, &b, sizeof(a)) == 0;
}

void checkSame(const PointerCoords& got, const PointerCoords& want) {
    NBFUZZ_CHECK(got.bits == want.bits);
    for (int32_t axis = 0; axis < 64; ++axis) {
        NBFUZZ_CHECK(sameValue(got.getAxisValue(axis), want.getAxisValue(axis)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    android::sp<TouchInputMapperUtil> util = new TouchInputMapperUtil();
    Model model;

    for (size_t n = 0; n < kMaxOperations && !in.empty(); ++n) {
        const uint8_t op = in.u8() % 8;
        switch (op) {
            case 4:
                model.left = in.i32();
                model.top = in.i32();
                model.right = in.i32();
                model.bottom = in.i32();
                util->setViewport(model.left, model.top, model.right, model.bottom);
                break;
            case 5:
                model.x = in.i32();
                model.y = in.i32();
                model.width = in.i32();
                model.height = in.i32();
                util->setTranscodeRect(model.x, model.y, model.width, model.height);
                break;
            case 6:
                util->reset();
                model.latched = false;
                break;
            case 7: {
                String8 text("before");
                util->dump(text);
                char want[96];
                snprintf(want, sizeof(want), "before    TranscodeRect: %dx%d, %dx%d\n", model.x,
                         model.y, model.width, model.height);
                NBFUZZ_CHECK(text == String8(want));
                break;
            }
            default: {
                const uint8_t selector = in.u8();
                const int action = selector < 0x80 ? selector % 8 : in.i32();
                const unsigned int count = in.u8() % (kMaxPointers + 1);
                // Exactly count records on the heap: nothing past them may be read.
                std::unique_ptr<PointerCoords[]> coords(new PointerCoords[count]);
                std::unique_ptr<PointerCoords[]> expected(new PointerCoords[count]);
                for (unsigned int i = 0; i < count; ++i) {
                    coords[i].clear();
                    const uint8_t axes = in.u8();
                    const float x = in.f32(), y = in.f32(), pressure = in.f32();
                    if (axes & 1) coords[i].setAxisValue(AMOTION_EVENT_AXIS_X, x);
                    if (axes & 2) coords[i].setAxisValue(AMOTION_EVENT_AXIS_Y, y);
                    if (axes & 4) coords[i].setAxisValue(AMOTION_EVENT_AXIS_PRESSURE, pressure);
                    expected[i] = coords[i];
                }
                const int result = util->transcode(action, coords.get(), count);
                NBFUZZ_CHECK(result == model.transcode(action, expected.get(), count));
                for (unsigned int i = 0; i < count; ++i) checkSame(coords[i], expected[i]);
                break;
            }
        }
    }
    return 0;
}
