#include "input/TouchInputMapperUtil.h"

#include <stdint.h>
#include <string.h>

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

// What a mapped sample needs besides its pointers, converted once.
struct Mapping {
    float l, t, r, b;        // viewport edges
    float spanX, spanY;      // r - l, b - t
    float originX, originY;  // rectangle origin
    float width, height;     // rectangle size
};

// One pointer: one operation per statement, in this order: subtract,
// multiply, divide, add. The results must match the device's bit for bit,
// so nothing may be fused or reordered (the file is also compiled with
// -ffp-contract=off). Lower limit first, then upper: with a reversed
// viewport every value ends on the right (bottom) edge. NaN passes both
// unchanged.
void mapOne(const Mapping& m, PointerCoords& pointer) {
    float x = pointer.getAxisValue(kAxisX) - m.originX;
    x = x * m.spanX;
    x = x / m.width;
    x = x + m.l;
    float y = pointer.getAxisValue(kAxisY) - m.originY;
    y = y * m.spanY;
    y = y / m.height;
    y = y + m.t;
    if (x < m.l) x = m.l;
    if (x > m.r) x = m.r;
    if (y < m.t) y = m.t;
    if (y > m.b) y = m.b;
    pointer.setAxisValue(kAxisX, x);
    pointer.setAxisValue(kAxisY, y);
}

// Four single-precision lanes, two pointers' (x, y, x, y). Each operation
// on them is the IEEE operation of every lane, rounded as the scalar one
// is, so the lanes give exactly mapOne's results at about the cost of one
// pointer. That holds for SSE on x86-64 and Advanced SIMD on AArch64; other
// targets (32-bit ARM's NEON flushes subnormals to zero) keep mapOne.
typedef float Lanes __attribute__((vector_size(16)));
#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool kExactLanes = true;
#else
constexpr bool kExactLanes = false;
#endif

// mapOne's steps, lane by lane.
Lanes mapLanes(Lanes v, const Lanes& origin, const Lanes& span, const Lanes& size, const Lanes& low,
               const Lanes& high) {
    v = v - origin;
    v = v * span;
    v = v / size;
    v = v + low;
    v = v < low ? low : v;
    v = v > high ? high : v;
    return v;
}

// A pointer's X and Y as one 8-byte half of a vector, for a pointer that
// holds both: as the values are packed in axis order, X is values[0] and Y
// values[1], and writing them there is what setAxisValue does for an axis
// already held. Joined and split in registers, so no store has to be
// forwarded to a wider load.
typedef float Pair __attribute__((vector_size(8)));

inline bool holdsXY(uint64_t bits) { return (bits & 3) == 3; }

inline Pair loadPair(const PointerCoords& pointer) {
    Pair pair;
    memcpy(&pair, &pointer.values[0], sizeof(pair));
    return pair;
}

inline void storePair(PointerCoords& pointer, Pair pair) {
    memcpy(&pointer.values[0], &pair, sizeof(pair));
}

// The general form, for pointers from the first that lacks X or Y on:
// each value through getAxisValue and setAxisValue.
void mapAnyInLanes(const Mapping& m, const Lanes& origin, const Lanes& span, const Lanes& size,
                   const Lanes& low, const Lanes& high, PointerCoords* coords, unsigned int count) {
    // Four pointers at a time (two vectors, whose divisions overlap), then
    // two, then a last one alone.
    unsigned int i = 0;
    for (; count - i >= 4; i += 4) {
        PointerCoords* p = coords + i;
        Lanes v = {p[0].getAxisValue(kAxisX), p[0].getAxisValue(kAxisY), p[1].getAxisValue(kAxisX),
                   p[1].getAxisValue(kAxisY)};
        Lanes w = {p[2].getAxisValue(kAxisX), p[2].getAxisValue(kAxisY), p[3].getAxisValue(kAxisX),
                   p[3].getAxisValue(kAxisY)};
        v = mapLanes(v, origin, span, size, low, high);
        w = mapLanes(w, origin, span, size, low, high);
        p[0].setAxisValue(kAxisX, v[0]);
        p[0].setAxisValue(kAxisY, v[1]);
        p[1].setAxisValue(kAxisX, v[2]);
        p[1].setAxisValue(kAxisY, v[3]);
        p[2].setAxisValue(kAxisX, w[0]);
        p[2].setAxisValue(kAxisY, w[1]);
        p[3].setAxisValue(kAxisX, w[2]);
        p[3].setAxisValue(kAxisY, w[3]);
    }
    for (; count - i >= 2; i += 2) {
        PointerCoords& first = coords[i];
        PointerCoords& second = coords[i + 1];
        Lanes v = {first.getAxisValue(kAxisX), first.getAxisValue(kAxisY),
                   second.getAxisValue(kAxisX), second.getAxisValue(kAxisY)};
        v = mapLanes(v, origin, span, size, low, high);
        first.setAxisValue(kAxisX, v[0]);
        first.setAxisValue(kAxisY, v[1]);
        second.setAxisValue(kAxisX, v[2]);
        second.setAxisValue(kAxisY, v[3]);
    }
    if (i < count) mapOne(m, coords[i]);
}

// Two pointers per vector while both hold X and Y (the usual sample: a
// touch panel reports both for every pointer), their pairs read and
// written where they stand; the general form from the first pair that
// does not. Each pointer's result does not depend on the others, so where
// the form changes does not change what is written.
void mapInLanes(const Mapping& m, PointerCoords* coords, unsigned int count) {
    const Lanes origin = {m.originX, m.originY, m.originX, m.originY};
    const Lanes span = {m.spanX, m.spanY, m.spanX, m.spanY};
    const Lanes size = {m.width, m.height, m.width, m.height};
    const Lanes low = {m.l, m.t, m.l, m.t};
    const Lanes high = {m.r, m.b, m.r, m.b};
    auto mapTwo = [&](PointerCoords* p) {
        Lanes v = __builtin_shufflevector(loadPair(p[0]), loadPair(p[1]), 0, 1, 2, 3);
        v = mapLanes(v, origin, span, size, low, high);
        storePair(p[0], __builtin_shufflevector(v, v, 0, 1));
        storePair(p[1], __builtin_shufflevector(v, v, 2, 3));
    };
    // Four pointers per step, with one test of their axes.
    unsigned int i = 0;
    for (; count - i >= 4 &&
           holdsXY(coords[i].bits & coords[i + 1].bits & coords[i + 2].bits & coords[i + 3].bits);
         i += 4) {
        mapTwo(coords + i);
        mapTwo(coords + i + 2);
    }
    for (; count - i >= 2 && holdsXY(coords[i].bits & coords[i + 1].bits); i += 2)
        mapTwo(coords + i);
    if (count - i == 1 && holdsXY(coords[i].bits)) {
        const Pair zero = {0, 0};
        Lanes v = __builtin_shufflevector(loadPair(coords[i]), zero, 0, 1, 2, 3);
        v = mapLanes(v, origin, span, size, low, high);
        storePair(coords[i], __builtin_shufflevector(v, v, 0, 1));
        return;
    }
    if (i < count) mapAnyInLanes(m, origin, span, size, low, high, coords + i, count - i);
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

void TouchInputMapperUtil::reset() { transcoding = 0; }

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
    Mapping m;
    m.l = static_cast<float>(viewportLeft);
    m.t = static_cast<float>(viewportTop);
    m.r = static_cast<float>(viewportRight);
    m.b = static_cast<float>(viewportBottom);
    m.spanX = m.r - m.l;
    m.spanY = m.b - m.t;
    m.originX = static_cast<float>(transcodeX);
    m.originY = static_cast<float>(transcodeY);
    m.width = static_cast<float>(transcodeWidth);
    m.height = static_cast<float>(transcodeHeight);
    if (kExactLanes) {
        mapInLanes(m, coords, count);
    } else {
        for (unsigned int i = 0; i < count; ++i) mapOne(m, coords[i]);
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
