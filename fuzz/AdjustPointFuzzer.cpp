// Window point adjustment over arbitrary scales, offsets (NaN, infinities,
// zero and huge values included) and points. Each result is compared with
// the definition: a no-op window leaves the point alone; otherwise each
// coordinate becomes the integer part of (value - offset) / scale in single
// precision, saturating at the int limits and 0 for NaN (an out-of-range
// conversion would also be reported by UndefinedBehaviorSanitizer).
//
// Input, one operation after another (integers little-endian), at most
// kMaxOperations:
//   0  setValues     scale f32, x offset f32, y offset f32
//   1  adjustPoint   x i32, y i32
//   2  adjustPoint with both coordinates in one int   value i32
//   3  updateInfo, and getInputWindowData of the object and of 0
#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <utils/StrongPointer.h>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "input/InputWindowData.h"

using android::InputWindowData;
using android::sp;
using nbfuzz::FuzzInput;

namespace {

constexpr size_t kMaxOperations = 256;

int32_t expected(int32_t value, float offset, float scale) {
    float quotient = static_cast<float>(value) - offset;
    quotient = quotient / scale;
    if (isnan(quotient)) return 0;
    if (quotient >= 2147483648.0f) return INT32_MAX;
    if (quotient <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(truncf(quotient));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    sp<InputWindowData> window = new InputWindowData();
    float scale = 1, xOffset = 0, yOffset = 0;

    for (size_t n = 0; n < kMaxOperations && !in.empty(); ++n) {
        const bool nop = scale == 1.0f && xOffset == 0.0f && yOffset == 0.0f;
        NBFUZZ_CHECK(window->isNop() == (nop ? 1 : 0));
        switch (in.u8() % 4) {
            case 0:
                scale = in.f32();
                xOffset = in.f32();
                yOffset = in.f32();
                window->setValues(scale, xOffset, yOffset);
                break;
            case 1: {
                const int32_t x = in.i32(), y = in.i32();
                int ax = x, ay = y;
                NBFUZZ_CHECK(window->adjustPoint(&ax, &ay) == (nop ? 1 : 0));
                NBFUZZ_CHECK(ax == (nop ? x : expected(x, xOffset, scale)));
                NBFUZZ_CHECK(ay == (nop ? y : expected(y, yOffset, scale)));
                break;
            }
            case 2: {
                // x is written before y is read.
                const int32_t value = in.i32();
                int both = value;
                NBFUZZ_CHECK(window->adjustPoint(&both, &both) == (nop ? 1 : 0));
                NBFUZZ_CHECK(
                    both ==
                    (nop ? value : expected(expected(value, xOffset, scale), yOffset, scale)));
                break;
            }
            case 3: {
                NBFUZZ_CHECK(window->updateInfo() == 1);
                const int32_t before = window->getStrongCount();
                {
                    sp<InputWindowData> again =
                        InputWindowData::getInputWindowData(reinterpret_cast<long>(window.get()));
                    NBFUZZ_CHECK(again.get() == window.get());
                    NBFUZZ_CHECK(window->getStrongCount() == before + 1);
                }
                NBFUZZ_CHECK(window->getStrongCount() == before);
                NBFUZZ_CHECK(InputWindowData::getInputWindowData(0) == nullptr);
                break;
            }
        }
    }
    return 0;
}
