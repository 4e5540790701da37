// Touch transcoding while a gesture is latched.
//
// transcode_vs_floor: throughput over many distinct 10-pointer move samples
// (each pass maps every sample of a pool once, from a fresh copy), against
// the largest of three floors of the same samples: the memory floor (the
// results stored into the records and nothing else), the arithmetic floor
// (the formula and clamps over flat x, y pairs in SIMD lanes) and the
// arithmetic floor in place (the same lanes read from and written back to
// the records themselves).
//
// transcode_vs_plain_baseline: one 10-pointer sample mapped in place again
// and again, against the same arithmetic one pointer at a time over a flat
// array of 10 x,y pairs; after a few rounds the points sit on the
// viewport's edges, where they stay.
//
// This file is built without fused multiply-add, as the library's is, so
// both sides round alike.
#include <string.h>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include <chrono>
#include <random>
#include <vector>

#include <input/Input.h>
#include <utils/StrongPointer.h>

#include <benchmark/benchmark.h>

#include "Counted.h"
#include "Ratios.h"
#include "input/TouchInputMapperUtil.h"

namespace {

using android::PointerCoords;
using android::TouchInputMapperUtil;

constexpr unsigned int kPointers = 10;
constexpr int kLeft = 0, kTop = 0, kRight = 1919, kBottom = 1079;
constexpr int kRectX = 100, kRectY = 200, kRectWidth = 960, kRectHeight = 540;

struct Point {
    float x;
    float y;
};

// Pointers spread over the rectangle and around it.
Point startPoint(unsigned int i) {
    return Point{80.0f + 103.5f * static_cast<float>(i), 150.0f + 61.25f * static_cast<float>(i)};
}

// The baseline: the library's formula and clamps over plain pairs.
struct PlainMapping {
    float l, t, r, b, spanX, spanY, originX, originY, width, height;

    PlainMapping()
        : l(static_cast<float>(kLeft)),
          t(static_cast<float>(kTop)),
          r(static_cast<float>(kRight)),
          b(static_cast<float>(kBottom)),
          spanX(r - l),
          spanY(b - t),
          originX(static_cast<float>(kRectX)),
          originY(static_cast<float>(kRectY)),
          width(static_cast<float>(kRectWidth)),
          height(static_cast<float>(kRectHeight)) {}

    void map(Point* points, unsigned int count) const {
        for (unsigned int i = 0; i < count; ++i) {
            float x = points[i].x - originX;
            x = x * spanX;
            x = x / width;
            x = x + l;
            float y = points[i].y - originY;
            y = y * spanY;
            y = y / height;
            y = y + t;
            if (x < l) x = l;
            if (x > r) x = r;
            if (y < t) y = t;
            if (y > b) y = b;
            points[i].x = x;
            points[i].y = y;
        }
    }
};

void fill(PointerCoords* coords, Point* points) {
    for (unsigned int i = 0; i < kPointers; ++i) {
        coords[i].clear();
        coords[i].setAxisValue(AMOTION_EVENT_AXIS_X, startPoint(i).x);
        coords[i].setAxisValue(AMOTION_EVENT_AXIS_Y, startPoint(i).y);
        coords[i].setAxisValue(AMOTION_EVENT_AXIS_PRESSURE, 0.5f);
        points[i] = startPoint(i);
    }
}

// Latches a gesture: a down inside the rectangle.
bool latch(TouchInputMapperUtil& util) {
    PointerCoords down;
    down.clear();
    down.setAxisValue(AMOTION_EVENT_AXIS_X, 580.0f);
    down.setAxisValue(AMOTION_EVENT_AXIS_Y, 470.0f);
    return util.transcode(AMOTION_EVENT_ACTION_DOWN, &down, 1) == 1;
}

// Equal results on both sides, bit for bit, over a few rounds.
bool sameResults() {
    android::sp<TouchInputMapperUtil> util = new TouchInputMapperUtil();
    util->setViewport(kLeft, kTop, kRight, kBottom);
    util->setTranscodeRect(kRectX, kRectY, kRectWidth, kRectHeight);
    if (!latch(*util)) return false;
    PointerCoords coords[kPointers];
    Point points[kPointers];
    fill(coords, points);
    PlainMapping plain;
    for (int round = 0; round < 4; ++round) {
        if (util->transcode(AMOTION_EVENT_ACTION_MOVE, coords, kPointers) != 1) return false;
        plain.map(points, kPointers);
        for (unsigned int i = 0; i < kPointers; ++i) {
            float x = coords[i].getAxisValue(AMOTION_EVENT_AXIS_X);
            float y = coords[i].getAxisValue(AMOTION_EVENT_AXIS_Y);
            if (memcmp(&x, &points[i].x, sizeof(x)) != 0 ||
                memcmp(&y, &points[i].y, sizeof(y)) != 0)
                return false;
        }
    }
    return true;
}

void BM_Transcode_Ours(benchmark::State& state) {
    if (!sameResults()) {
        state.SkipWithError("library and baseline disagree");
        return;
    }
    android::sp<TouchInputMapperUtil> util = new TouchInputMapperUtil();
    util->setViewport(kLeft, kTop, kRight, kBottom);
    util->setTranscodeRect(kRectX, kRectY, kRectWidth, kRectHeight);
    latch(*util);
    PointerCoords coords[kPointers];
    Point unused[kPointers];
    fill(coords, unused);
    for (auto _ : state) {
        int mapped = util->transcode(AMOTION_EVENT_ACTION_MOVE, coords, kPointers);
        benchmark::DoNotOptimize(mapped);
        benchmark::DoNotOptimize(coords);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPointers);
}
BENCHMARK(BM_Transcode_Ours)->Apply(nbbench::counted<1024>);

void BM_Transcode_Plain(benchmark::State& state) {
    PointerCoords unused[kPointers];
    Point points[kPointers];
    fill(unused, points);
    PlainMapping plain;
    for (auto _ : state) {
        plain.map(points, kPointers);
        benchmark::DoNotOptimize(points);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPointers);
}
BENCHMARK(BM_Transcode_Plain)->Apply(nbbench::counted<1024>);

// A pool of distinct move samples: pointers spread over the rectangle and
// around it (so that both clamps are taken, in no fixed pattern), with the
// pressure and size axes a touch panel reports beside X and Y.
constexpr size_t kPoolSamples = 512;  // 640 KiB of PointerCoords

std::vector<PointerCoords> samplePool() {
    std::mt19937 random(61);
    std::uniform_real_distribution<float> x(0.0f, 1200.0f), y(0.0f, 900.0f), unit(0.0f, 1.0f);
    std::vector<PointerCoords> pool(kPoolSamples * kPointers);
    for (PointerCoords& pointer : pool) {
        pointer.clear();
        pointer.setAxisValue(AMOTION_EVENT_AXIS_X, x(random));
        pointer.setAxisValue(AMOTION_EVENT_AXIS_Y, y(random));
        pointer.setAxisValue(AMOTION_EVENT_AXIS_PRESSURE, unit(random));
        pointer.setAxisValue(AMOTION_EVENT_AXIS_SIZE, unit(random));
    }
    return pool;
}

// The three floors of mapping the pool, each checked once to leave the
// library's results:
//
// memory: the mapped X and Y of every pointer, taken from a flat array of
// the results, stored where the records hold them (values[0] and [1], as
// every pointer of the pool has both axes), and nothing else: the least
// memory traffic that leaves the results in the records.
//
// arithmetic: the formula and clamps over the pool's X, Y pairs held in one
// flat array, four lanes (two pointers) per operation, into a second flat
// array: the least arithmetic for the same results, with the lanes rounding
// exactly as the library's single-precision operations do. On x86-64 each
// vector costs ten instructions (load, subtract, multiply, divide, add, and
// for each clamp a copy of its bound and one maxps or minps, store): 50 for
// a sample of ten pointers, and the loop's three or four.
//
// arithmetic in place: the same lanes and operations on the library's own
// input, each pair of pointers' X, Y read from their two records and
// written back there, with the constants built once per pass: the least
// work for the library's result on the library's input, as the records
// hold each pointer's X, Y 136 bytes from the next one's. On x86-64 each
// pair costs twelve instructions, the flat floor's ten with two loads
// (movq, movhps) and two stores (movlps, movhps) for its one of each: 60
// for a sample of ten pointers, and the loop's three.
typedef float Lanes __attribute__((vector_size(16)));

struct Floors {
    std::vector<float> input;    // x, y of every pointer of the pool, in order
    std::vector<float> results;  // the library's mapped x, y of the same pointers
};

android::sp<TouchInputMapperUtil> latchedUtil() {
    android::sp<TouchInputMapperUtil> util = new TouchInputMapperUtil();
    util->setViewport(kLeft, kTop, kRight, kBottom);
    util->setTranscodeRect(kRectX, kRectY, kRectWidth, kRectHeight);
    latch(*util);
    return util;
}

void memoryFloor(const float* results, PointerCoords* coords, size_t count) {
    for (size_t i = 0; i < count; ++i) memcpy(&coords[i].values[0], results + 2 * i, 8);
}

// The clamps "v < low ? low : v" and "v > high ? high : v", lane by lane.
// SSE's maxps(a, b) is exactly "a > b ? a : b" and minps(a, b) exactly
// "a < b ? a : b" in every lane, NaN and signed zeros included, so with the
// bound as the first operand each is one instruction; g++ writes the
// conditional form as a compare and three mask operations.
inline __attribute__((always_inline)) Lanes clampLow(Lanes v, Lanes low) {
#if defined(__SSE2__)
    return _mm_max_ps(low, v);
#else
    return v < low ? low : v;
#endif
}

inline __attribute__((always_inline)) Lanes clampHigh(Lanes v, Lanes high) {
#if defined(__SSE2__)
    return _mm_min_ps(high, v);
#else
    return v > high ? high : v;
#endif
}

// The library's formula and clamps on one vector of x, y pairs.
inline __attribute__((always_inline)) Lanes mapFloorLanes(Lanes v, Lanes origin, Lanes span,
                                                          Lanes size, Lanes low, Lanes high) {
    v = v - origin;
    v = v * span;
    v = v / size;
    v = v + low;
    return clampHigh(clampLow(v, low), high);
}

void arithmeticFloor(const PlainMapping& m, const float* in, float* out, size_t count) {
    const Lanes origin = {m.originX, m.originY, m.originX, m.originY};
    const Lanes span = {m.spanX, m.spanY, m.spanX, m.spanY};
    const Lanes size = {m.width, m.height, m.width, m.height};
    const Lanes low = {m.l, m.t, m.l, m.t};
    const Lanes high = {m.r, m.b, m.r, m.b};
    for (size_t i = 0; i + 4 <= 2 * count; i += 4) {
        Lanes v;
        memcpy(&v, in + i, sizeof(v));
        v = mapFloorLanes(v, origin, span, size, low, high);
        memcpy(out + i, &v, sizeof(v));
    }
}

// The formula's constants in lanes, built once for a whole pass.
struct MappingLanes {
    Lanes origin, span, size, low, high;

    explicit MappingLanes(const PlainMapping& m)
        : origin{m.originX, m.originY, m.originX, m.originY},
          span{m.spanX, m.spanY, m.spanX, m.spanY},
          size{m.width, m.height, m.width, m.height},
          low{m.l, m.t, m.l, m.t},
          high{m.r, m.b, m.r, m.b} {}
};

static_assert(kPointers % 2 == 0, "the in-place floor maps pointers two at a time");

// X and Y of two records in one vector: the first's in the low lanes.
inline __attribute__((always_inline)) Lanes loadPair(const PointerCoords& a,
                                                     const PointerCoords& b) {
#if defined(__SSE2__)
    __m128 v = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&a.values[0]));
    return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(&b.values[0]));
#else
    Lanes v;
    memcpy(&v, &a.values[0], 8);
    memcpy(reinterpret_cast<char*>(&v) + 8, &b.values[0], 8);
    return v;
#endif
}

inline __attribute__((always_inline)) void storePair(Lanes v, PointerCoords& a, PointerCoords& b) {
#if defined(__SSE2__)
    _mm_storel_pi(reinterpret_cast<__m64*>(&a.values[0]), v);
    _mm_storeh_pi(reinterpret_cast<__m64*>(&b.values[0]), v);
#else
    memcpy(&a.values[0], &v, 8);
    memcpy(&b.values[0], reinterpret_cast<const char*>(&v) + 8, 8);
#endif
}

// Maps samples of kPointers records each. The constants are copied into
// locals first: the stores go through may-alias vector types, after which
// the compiler would read constants held in memory again for every sample.
inline __attribute__((always_inline)) void inPlaceFloor(const MappingLanes& m,
                                                        PointerCoords* coords, size_t samples) {
    const Lanes origin = m.origin, span = m.span, size = m.size, low = m.low, high = m.high;
    for (size_t s = 0; s < samples; ++s, coords += kPointers) {
        for (size_t i = 0; i < kPointers; i += 2) {
            const Lanes v = loadPair(coords[i], coords[i + 1]);
            storePair(mapFloorLanes(v, origin, span, size, low, high), coords[i], coords[i + 1]);
        }
    }
}

// The pool's pairs and the library's results, and whether every floor
// leaves exactly the library's values (and the memory floor and the one in
// place its records).
bool floorsAgree(Floors* floors) {
    const std::vector<PointerCoords> pool = samplePool();
    std::vector<PointerCoords> ours = pool, memory = pool, inPlace = pool;
    android::sp<TouchInputMapperUtil> util = latchedUtil();
    for (size_t s = 0; s < kPoolSamples; ++s) {
        if (util->transcode(AMOTION_EVENT_ACTION_MOVE, &ours[s * kPointers], kPointers) != 1)
            return false;
    }
    floors->input.clear();
    floors->results.clear();
    for (size_t i = 0; i < pool.size(); ++i) {
        if ((pool[i].bits & 3) != 3) return false;
        floors->input.push_back(pool[i].getAxisValue(AMOTION_EVENT_AXIS_X));
        floors->input.push_back(pool[i].getAxisValue(AMOTION_EVENT_AXIS_Y));
        floors->results.push_back(ours[i].getAxisValue(AMOTION_EVENT_AXIS_X));
        floors->results.push_back(ours[i].getAxisValue(AMOTION_EVENT_AXIS_Y));
    }
    memoryFloor(floors->results.data(), memory.data(), memory.size());
    std::vector<float> arithmetic(floors->input.size());
    arithmeticFloor(PlainMapping(), floors->input.data(), arithmetic.data(), pool.size());
    const MappingLanes lanes{PlainMapping()};
    inPlaceFloor(lanes, inPlace.data(), kPoolSamples);
    const size_t bytes = ours.size() * sizeof(PointerCoords);
    return memcmp(ours.data(), memory.data(), bytes) == 0 &&
           memcmp(ours.data(), inPlace.data(), bytes) == 0 &&
           memcmp(ours.data(), pool.data(), bytes) != 0 &&
           memcmp(arithmetic.data(), floors->results.data(), arithmetic.size() * sizeof(float)) ==
               0;
}

// Each iteration maps the whole pool once; the copy that restores it is
// neither timed (manual time around the mapping alone) nor counted (when
// run under callgrind, collection is off around it).
template <typename MapAll>
void mapPool(benchmark::State& state, MapAll mapAll) {
    const std::vector<PointerCoords> pool = samplePool();
    std::vector<PointerCoords> work = pool;
    for (auto _ : state) {
        CALLGRIND_TOGGLE_COLLECT;
        memcpy(work.data(), pool.data(), pool.size() * sizeof(PointerCoords));
        CALLGRIND_TOGGLE_COLLECT;
        const auto start = std::chrono::steady_clock::now();
        mapAll(work.data());
        benchmark::ClobberMemory();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kPoolSamples));
}

void BM_TranscodePool_Ours(benchmark::State& state) {
    Floors floors;
    if (!floorsAgree(&floors)) {
        state.SkipWithError("library and floors disagree");
        return;
    }
    android::sp<TouchInputMapperUtil> util = latchedUtil();
    mapPool(state, [&util](PointerCoords* work) {
        for (size_t s = 0; s < kPoolSamples; ++s) {
            int mapped =
                util->transcode(AMOTION_EVENT_ACTION_MOVE, &work[s * kPointers], kPointers);
            benchmark::DoNotOptimize(mapped);
        }
    });
}
BENCHMARK(BM_TranscodePool_Ours)->UseManualTime()->Apply(nbbench::counted<4>);

void BM_TranscodePool_MemoryFloor(benchmark::State& state) {
    Floors floors;
    if (!floorsAgree(&floors)) {
        state.SkipWithError("library and floors disagree");
        return;
    }
    const float* results = floors.results.data();
    mapPool(state, [results](PointerCoords* work) {
        for (size_t s = 0; s < kPoolSamples; ++s)
            memoryFloor(results + 2 * kPointers * s, &work[s * kPointers], kPointers);
    });
}
BENCHMARK(BM_TranscodePool_MemoryFloor)->UseManualTime()->Apply(nbbench::counted<4>);

void BM_TranscodePool_InPlaceFloor(benchmark::State& state) {
    Floors floors;
    if (!floorsAgree(&floors)) {
        state.SkipWithError("library and floors disagree");
        return;
    }
    const MappingLanes lanes{PlainMapping()};
    mapPool(state, [&lanes](PointerCoords* work) { inPlaceFloor(lanes, work, kPoolSamples); });
}
BENCHMARK(BM_TranscodePool_InPlaceFloor)->UseManualTime()->Apply(nbbench::counted<4>);

// Out of place, so nothing is restored; timed like the others.
void BM_TranscodePool_ArithmeticFloor(benchmark::State& state) {
    Floors floors;
    if (!floorsAgree(&floors)) {
        state.SkipWithError("library and floors disagree");
        return;
    }
    const PlainMapping plain;
    std::vector<float> out(floors.input.size());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t s = 0; s < kPoolSamples; ++s) {
            arithmeticFloor(plain, floors.input.data() + 2 * kPointers * s,
                            out.data() + 2 * kPointers * s, kPointers);
        }
        benchmark::ClobberMemory();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kPoolSamples));
}
BENCHMARK(BM_TranscodePool_ArithmeticFloor)->UseManualTime()->Apply(nbbench::counted<4>);

nbbench::RatioRegistration transcodeRatio{
    {"transcode_vs_plain_baseline", "BM_Transcode_Ours", 1, "BM_Transcode_Plain", 1, ""}};
nbbench::RatioRegistration transcodeMemoryRatio{
    {"transcode_vs_memory_floor", "BM_TranscodePool_Ours/manual_time", 1,
     "BM_TranscodePool_MemoryFloor/manual_time", 1, ""}};
nbbench::RatioRegistration transcodeArithmeticRatio{
    {"transcode_vs_arithmetic_floor", "BM_TranscodePool_Ours/manual_time", 1,
     "BM_TranscodePool_ArithmeticFloor/manual_time", 1, ""}};
nbbench::RatioRegistration transcodeInPlaceRatio{
    {"transcode_vs_inplace_floor", "BM_TranscodePool_Ours/manual_time", 1,
     "BM_TranscodePool_InPlaceFloor/manual_time", 1, ""}};
// Against the largest of the three floors.
nbbench::RatioRegistration transcodeFloorRatio{{"transcode_vs_floor",
                                                "BM_TranscodePool_Ours/manual_time",
                                                1,
                                                "BM_TranscodePool_MemoryFloor/manual_time",
                                                1,
                                                "<= 1.3",
                                                {"BM_TranscodePool_ArithmeticFloor/manual_time",
                                                 "BM_TranscodePool_InPlaceFloor/manual_time"}}};

}  // namespace
