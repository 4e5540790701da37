#include "input/TouchInputMapperUtil.h"

#include <stdint.h>
#include <string.h>

#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// already held. Two pointers' pairs are read straight into the two halves
// of one vector and written from them, so no store has to be forwarded to
// a wider load.
typedef float Pair __attribute__((vector_size(8)));

inline bool holdsXY(uint64_t bits) { return (bits & 3) == 3; }

inline __attribute__((always_inline)) Lanes loadPairs(const PointerCoords& first,
                                                      const PointerCoords& second) {
#if defined(__SSE2__)
    const __m128 low =
        _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&first.values[0]));
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(&second.values[0]));
#else
    Pair a, b;
    memcpy(&a, &first.values[0], sizeof(a));
    memcpy(&b, &second.values[0], sizeof(b));
    return __builtin_shufflevector(a, b, 0, 1, 2, 3);
#endif
}

inline __attribute__((always_inline)) void storePairs(Lanes v, PointerCoords& first,
                                                      PointerCoords& second) {
#if defined(__SSE2__)
    _mm_storel_pi(reinterpret_cast<__m64*>(&first.values[0]), v);
    _mm_storeh_pi(reinterpret_cast<__m64*>(&second.values[0]), v);
#else
    const Pair a = __builtin_shufflevector(v, v, 0, 1);
    const Pair b = __builtin_shufflevector(v, v, 2, 3);
    memcpy(&first.values[0], &a, sizeof(a));
    memcpy(&second.values[0], &b, sizeof(b));
#endif
}

inline __attribute__((always_inline)) Lanes loadPair(const PointerCoords& pointer) {
    Pair pair;
    memcpy(&pair, &pointer.values[0], sizeof(pair));
    const Pair zero = {0, 0};
    return __builtin_shufflevector(pair, zero, 0, 1, 2, 3);
}

inline __attribute__((always_inline)) void storePair(Lanes v, PointerCoords& pointer) {
    const Pair pair = __builtin_shufflevector(v, v, 0, 1);
    memcpy(&pointer.values[0], &pair, sizeof(pair));
}

// The viewport's edges (left, top, right, bottom) and the rectangle's origin
// and size (x, y, width, height), as the object holds them.
typedef int32_t IntLanes __attribute__((vector_size(16)));

// The lanes' constants, two pointers' (x, y, x, y) each, converted from
// the fields on every call: with no room in the object for a converted
// copy, that is the cost of six instructions.
struct LaneMapping {
    Lanes origin, span, size, low, high;
};

// Each half of a vector in both halves.
inline __attribute__((always_inline)) Lanes lowHalves(Lanes v) {
#if defined(__SSE2__)
    // One instruction that leaves v in place.
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), 0x44));
#else
    return __builtin_shufflevector(v, v, 0, 1, 0, 1);
#endif
}

inline __attribute__((always_inline)) Lanes highHalves(Lanes v) {
#if defined(__SSE2__)
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), 0xee));
#else
    return __builtin_shufflevector(v, v, 2, 3, 2, 3);
#endif
}

inline __attribute__((always_inline)) LaneMapping laneMappingOf(IntLanes viewport, IntLanes rect) {
    const Lanes edges = __builtin_convertvector(viewport, Lanes);
    const Lanes box = __builtin_convertvector(rect, Lanes);
    LaneMapping m;
    m.low = lowHalves(edges);
    m.high = highHalves(edges);
    m.span = m.high - m.low;
    m.origin = lowHalves(box);
    m.size = highHalves(box);
    return m;
}

Mapping mappingOf(IntLanes viewport, IntLanes rect) {
    Mapping m;
    m.l = static_cast<float>(viewport[0]);
    m.t = static_cast<float>(viewport[1]);
    m.r = static_cast<float>(viewport[2]);
    m.b = static_cast<float>(viewport[3]);
    m.spanX = m.r - m.l;
    m.spanY = m.b - m.t;
    m.originX = static_cast<float>(rect[0]);
    m.originY = static_cast<float>(rect[1]);
    m.width = static_cast<float>(rect[2]);
    m.height = static_cast<float>(rect[3]);
    return m;
}

inline __attribute__((always_inline)) Lanes mapLanes(Lanes v, const LaneMapping& m) {
    return mapLanes(v, m.origin, m.span, m.size, m.low, m.high);
}

inline __attribute__((always_inline)) void mapTwo(const LaneMapping& m, PointerCoords* p) {
    storePairs(mapLanes(loadPairs(p[0], p[1]), m), p[0], p[1]);
}

inline __attribute__((always_inline)) void mapHalf(const LaneMapping& m, PointerCoords* p) {
    storePair(mapLanes(loadPair(p[0]), m), p[0]);
}

// A block of exactly N pointers, written out in full: one test of all
// their axes, then the pairs one after another with no loop around them.
// Nothing is written when one of them lacks X or Y.
template <size_t... I>
inline __attribute__((always_inline)) uint64_t commonBits(const PointerCoords* p,
                                                          std::index_sequence<I...>) {
    return (p[I].bits & ...);
}

template <size_t... I>
inline __attribute__((always_inline)) void mapPairs(const LaneMapping& m, PointerCoords* p,
                                                    std::index_sequence<I...>) {
    (mapTwo(m, p + 2 * I), ...);
}

template <unsigned int N>
inline __attribute__((always_inline)) bool mapBlock(const LaneMapping& m, PointerCoords* p) {
    if (!holdsXY(commonBits(p, std::make_index_sequence<N>()))) return false;
    mapPairs(m, p, std::make_index_sequence<N / 2>());
    if (N % 2 != 0) mapHalf(m, p + N - 1);
    return true;
}

// Pointers a touch panel reports in one sample, at most: a sample of up
// to this many is mapped as one block.
constexpr unsigned int kBlock = 16;

// The general form, for pointers from the first that lacks X or Y on:
// each value through getAxisValue and setAxisValue.
void mapAnyInLanes(const Mapping& m, const LaneMapping& lanes, PointerCoords* coords,
                   unsigned int count) {
    // Four pointers at a time (two vectors, whose divisions overlap), then
    // two, then a last one alone.
    unsigned int i = 0;
    for (; count - i >= 4; i += 4) {
        PointerCoords* p = coords + i;
        Lanes v = {p[0].getAxisValue(kAxisX), p[0].getAxisValue(kAxisY), p[1].getAxisValue(kAxisX),
                   p[1].getAxisValue(kAxisY)};
        Lanes w = {p[2].getAxisValue(kAxisX), p[2].getAxisValue(kAxisY), p[3].getAxisValue(kAxisX),
                   p[3].getAxisValue(kAxisY)};
        v = mapLanes(v, lanes);
        w = mapLanes(w, lanes);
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
        v = mapLanes(v, lanes);
        first.setAxisValue(kAxisX, v[0]);
        first.setAxisValue(kAxisY, v[1]);
        second.setAxisValue(kAxisX, v[2]);
        second.setAxisValue(kAxisY, v[3]);
    }
    if (i < count) mapOne(m, coords[i]);
}

// Every sample the single block does not take: one longer than kBlock, or
// one with a pointer that lacks X or Y (of which nothing has been written
// yet). Blocks of kBlock, then pairs read in place while both pointers
// hold X and Y, then the general form from the first pair that does not.
// Each pointer's result does not depend on the others, so where the form
// changes does not change what is written. Kept out of line and entered
// last, so that the usual path saves no registers; ends the call as
// transcode does.
__attribute__((noinline)) int mapRest(PointerCoords* coords, unsigned int count, IntLanes viewport,
                                      IntLanes rect) {
    if (kExactLanes) {
        const LaneMapping lanes = laneMappingOf(viewport, rect);
        unsigned int i = 0;
        while (count - i >= kBlock && mapBlock<kBlock>(lanes, coords + i)) i += kBlock;
        for (; count - i >= 2 && holdsXY(coords[i].bits & coords[i + 1].bits); i += 2)
            mapTwo(lanes, coords + i);
        if (count - i == 1 && holdsXY(coords[i].bits)) {
            mapHalf(lanes, coords + i);
            ++i;
        }
        if (i < count) mapAnyInLanes(mappingOf(viewport, rect), lanes, coords + i, count - i);
    } else {
        const Mapping m = mappingOf(viewport, rect);
        for (unsigned int i = 0; i < count; ++i) mapOne(m, coords[i]);
    }
    return 1;
}

// A sample while no gesture is latched: only a down whose first pointer
// lies inside the rectangle latches, and that sample is then mapped.
__attribute__((noinline)) int startGesture(int& transcoding, int action, PointerCoords* coords,
                                           unsigned int count, IntLanes viewport, IntLanes rect) {
    if (action != kActionDown || count == 0) return 0;
    const float x = coords[0].getAxisValue(kAxisX);
    const float y = coords[0].getAxisValue(kAxisY);
    // Each bound is converted to float before the comparison; a NaN
    // coordinate fails every one of them.
    const float left = static_cast<float>(rect[0]);
    const float right = static_cast<float>(wrappingSum(rect[0], rect[2]));
    const float top = static_cast<float>(rect[1]);
    const float bottom = static_cast<float>(wrappingSum(rect[1], rect[3]));
    if (!(x >= left && x < right && y >= top && y < bottom)) return 0;
    transcoding = 1;
    return mapRest(coords, count, viewport, rect);
}

// A sample of up to kBlock pointers that all hold X and Y (the usual one: a
// touch panel reports both for every pointer) as one block, chosen by one
// jump. False, with nothing written, for any other sample.
inline __attribute__((always_inline)) bool mapShort(const LaneMapping& m, PointerCoords* coords,
                                                    unsigned int count) {
    switch (count) {
        case 0:
            return true;
        case 1:
            return mapBlock<1>(m, coords);
        case 2:
            return mapBlock<2>(m, coords);
        case 3:
            return mapBlock<3>(m, coords);
        case 4:
            return mapBlock<4>(m, coords);
        case 5:
            return mapBlock<5>(m, coords);
        case 6:
            return mapBlock<6>(m, coords);
        case 7:
            return mapBlock<7>(m, coords);
        case 8:
            return mapBlock<8>(m, coords);
        case 9:
            return mapBlock<9>(m, coords);
        case 10:
            return mapBlock<10>(m, coords);
        case 11:
            return mapBlock<11>(m, coords);
        case 12:
            return mapBlock<12>(m, coords);
        case 13:
            return mapBlock<13>(m, coords);
        case 14:
            return mapBlock<14>(m, coords);
        case 15:
            return mapBlock<15>(m, coords);
        case 16:
            return mapBlock<16>(m, coords);
        default:
            return false;
    }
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
    const IntLanes viewport = {viewportLeft, viewportTop, viewportRight, viewportBottom};
    const IntLanes rect = {transcodeX, transcodeY, transcodeWidth, transcodeHeight};
    if (!transcoding) return startGesture(transcoding, action, coords, count, viewport, rect);
    // The sample that ends the gesture is mapped all the same: nothing
    // reads the latch on the way.
    if (action == kActionUp || action == kActionCancel) transcoding = 0;
    if (kExactLanes && mapShort(laneMappingOf(viewport, rect), coords, count)) return 1;
    return mapRest(coords, count, viewport, rect);
}

void TouchInputMapperUtil::dump(String8& out) {
    out.appendFormat("    TranscodeRect: %dx%d, %dx%d\n", transcodeX, transcodeY, transcodeWidth,
                     transcodeHeight);
}

}  // namespace android
