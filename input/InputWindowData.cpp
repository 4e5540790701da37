#include "input/InputWindowData.h"

#include <stdint.h>

#include <cmath>

#include "internal/StrongPointers.h"

namespace android {

namespace {

// A float quotient truncated toward zero to 32 bits. A plain cast of a value
// outside the int range (or of NaN) is undefined, so the limits are handled
// first: above the range saturates up, below saturates down, NaN gives 0.
inline int32_t truncateSaturating(float value) {
    if (std::isnan(value)) return 0;
    // 2^31 is exact in float; every float below it is within range.
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// One coordinate: convert, subtract, divide, each step in single precision.
inline int32_t adjustCoordinate(int32_t value, float offset, float scale) {
    float result = static_cast<float>(value) - offset;
    result = result / scale;
    return truncateSaturating(result);
}

}  // namespace

InputWindowData::InputWindowData() { setValues(1.0f, 0.0f, 0.0f); }

int InputWindowData::updateInfo() { return 1; }

InputWindowData::~InputWindowData() = default;

void InputWindowData::setValues(float newScale, float newXOffset, float newYOffset) {
    scale = newScale;
    xOffset = newXOffset;
    yOffset = newYOffset;
}

int InputWindowData::isNop() {
    return (scale == 1.0f && xOffset == 0.0f && yOffset == 0.0f) ? 1 : 0;
}

int InputWindowData::adjustPoint(int* x, int* y) {
    if (isNop()) return 1;
    *x = adjustCoordinate(*x, xOffset, scale);
    *y = adjustCoordinate(*y, yOffset, scale);
    return 0;
}

sp<InputWindowData> InputWindowData::getInputWindowData(long address) {
    if (address == 0) return nullptr;
    return strongFromRaw(reinterpret_cast<InputWindowData*>(address));
}

}  // namespace android
