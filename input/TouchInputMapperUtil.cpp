#include "input/TouchInputMapperUtil.h"

#include <stdint.h>

namespace android {

namespace {

constexpr int kActionDown = AMOTION_EVENT_ACTION_DOWN;
constexpr int kActionUp = AMOTION_EVENT_ACTION_UP;
constexpr int kActionCancel = AMOTION_EVENT_ACTION_CANCEL;
constexpr int kAxisX = AMOTION_EVENT_AXIS_X;
constexpr int kAxisY = AMOTION_EVENT_AXIS_Y;

// origin + size in 32-bit arithmetic. A sum beyond the int range wraps, as
// the device's integer arithmetic does, instead of being undefined.
inline int32_t wrappingSum(int32_t origin, int32_t size) {
    return static_cast<int32_t>(static_cast<uint32_t>(origin) + static_cast<uint32_t>(size));
}

}  // namespace

TouchInputMapperUtil::TouchInputMapperUtil()
    : viewportLeft(0),
      viewportTop(0),
      viewportRight(0),
      viewportBottom(0),
      transcodeX(0),
      transcodeY(0),
      transcodeWidth(0),
      transcodeHeight(0),
      transcoding(0) {}

TouchInputMapperUtil::~TouchInputMapperUtil() = default;

void TouchInputMapperUtil::setViewport(int left, int top, int right, int bottom) {
    viewportLeft = left;
    viewportTop = top;
    viewportRight = right;
    viewportBottom = bottom;
}

void TouchInputMapperUtil::setTranscodeRect(int x, int y, int width, int height) {
    transcodeX = x;
    transcodeY = y;
    transcodeWidth = width;
    transcodeHeight = height;
}

void TouchInputMapperUtil::reset() {
    transcoding = 0;
}

int TouchInputMapperUtil::transcode(int action, PointerCoords* coords, unsigned int count) {
    if (!transcoding && action == kActionDown && count > 0) {
        const float x = coords[0].getAxisValue(kAxisX);
        const float y = coords[0].getAxisValue(kAxisY);
        // Each bound is converted to float before the comparison; a NaN
        // coordinate fails every one of them.
        const float left = static_cast<float>(transcodeX);
        const float right = static_cast<float>(wrappingSum(transcodeX, transcodeWidth));
        const float top = static_cast<float>(transcodeY);
        const float bottom = static_cast<float>(wrappingSum(transcodeY, transcodeHeight));
        if (x >= left && x < right && y >= top && y < bottom) transcoding = 1;
    }
    if (!transcoding) return 0;

    // Everything that does not depend on the pointer is converted once.
    const float l = static_cast<float>(viewportLeft);
    const float t = static_cast<float>(viewportTop);
    const float r = static_cast<float>(viewportRight);
    const float b = static_cast<float>(viewportBottom);
    const float spanX = r - l;
    const float spanY = b - t;
    const float originX = static_cast<float>(transcodeX);
    const float originY = static_cast<float>(transcodeY);
    const float width = static_cast<float>(transcodeWidth);
    const float height = static_cast<float>(transcodeHeight);

    for (unsigned int i = 0; i < count; ++i) {
        PointerCoords& pointer = coords[i];
        // One operation per statement, in this order: subtract, multiply,
        // divide, add. The results must match the device's bit for bit, so
        // nothing may be fused or reordered (the file is also compiled
        // with -ffp-contract=off).
        float x = pointer.getAxisValue(kAxisX) - originX;
        x = x * spanX;
        x = x / width;
        x = x + l;
        float y = pointer.getAxisValue(kAxisY) - originY;
        y = y * spanY;
        y = y / height;
        y = y + t;
        // Lower limit first, then upper: with a reversed viewport every
        // value ends on the right (bottom) edge. NaN passes both unchanged.
        if (x < l) x = l;
        if (x > r) x = r;
        if (y < t) y = t;
        if (y > b) y = b;
        pointer.setAxisValue(kAxisX, x);
        pointer.setAxisValue(kAxisY, y);
    }

    // After the mapping, so the sample that ends the gesture is mapped too.
    if (action == kActionUp || action == kActionCancel) transcoding = 0;
    return 1;
}

void TouchInputMapperUtil::dump(String8& out) {
    out.appendFormat("    TranscodeRect: %dx%d, %dx%d\n", transcodeX, transcodeY, transcodeWidth,
                     transcodeHeight);
}

}  // namespace android
