// Touch transcoding while a gesture is latched.
//
// transcode_vs_limit: throughput over many distinct 10-pointer move samples
// (each pass maps every sample of a pool once, from a fresh copy), against
// a plain correct mapping of the same samples: the formula and clamps of one
// pointer at a time, through the same PointerCoords accessors.
//
// transcode_vs_plain: one 10-pointer sample mapped in place again and again,
// against the same arithmetic over a flat array of 10 x,y pairs; after a few
// rounds the points sit on the viewport's edges, where they stay.
//
// This file is built without fused multiply-add, as the library's is, so
// both sides round alike.
#include <string.h>

#include <chrono>
#include <random>
#include <vector>

#include <input/Input.h>
#include <utils/StrongPointer.h>

#include <benchmark/benchmark.h>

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
BENCHMARK(BM_Transcode_Ours);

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
BENCHMARK(BM_Transcode_Plain);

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

// The lower bound: what a plain correct version does for each latched
// sample, one pointer after the other through the accessors.
void limitMap(const PlainMapping& m, PointerCoords* coords, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
        float x = coords[i].getAxisValue(AMOTION_EVENT_AXIS_X) - m.originX;
        x = x * m.spanX;
        x = x / m.width;
        x = x + m.l;
        float y = coords[i].getAxisValue(AMOTION_EVENT_AXIS_Y) - m.originY;
        y = y * m.spanY;
        y = y / m.height;
        y = y + m.t;
        if (x < m.l) x = m.l;
        if (x > m.r) x = m.r;
        if (y < m.t) y = m.t;
        if (y > m.b) y = m.b;
        coords[i].setAxisValue(AMOTION_EVENT_AXIS_X, x);
        coords[i].setAxisValue(AMOTION_EVENT_AXIS_Y, y);
    }
}

android::sp<TouchInputMapperUtil> latchedUtil() {
    android::sp<TouchInputMapperUtil> util = new TouchInputMapperUtil();
    util->setViewport(kLeft, kTop, kRight, kBottom);
    util->setTranscodeRect(kRectX, kRectY, kRectWidth, kRectHeight);
    latch(*util);
    return util;
}

// Every record of the pool the same, byte for byte, after both mappings.
bool poolAgrees() {
    const std::vector<PointerCoords> pool = samplePool();
    std::vector<PointerCoords> ours = pool, limit = pool;
    android::sp<TouchInputMapperUtil> util = latchedUtil();
    PlainMapping plain;
    for (size_t s = 0; s < kPoolSamples; ++s) {
        if (util->transcode(AMOTION_EVENT_ACTION_MOVE, &ours[s * kPointers], kPointers) != 1)
            return false;
        limitMap(plain, &limit[s * kPointers], kPointers);
    }
    return memcmp(ours.data(), limit.data(), ours.size() * sizeof(PointerCoords)) == 0 &&
           memcmp(ours.data(), pool.data(), ours.size() * sizeof(PointerCoords)) != 0;
}

// Each iteration maps the whole pool once; the copy that restores it is
// not timed (manual time around the mapping alone).
template <typename MapSample>
void mapPool(benchmark::State& state, MapSample mapSample) {
    const std::vector<PointerCoords> pool = samplePool();
    std::vector<PointerCoords> work = pool;
    for (auto _ : state) {
        memcpy(work.data(), pool.data(), pool.size() * sizeof(PointerCoords));
        const auto start = std::chrono::steady_clock::now();
        for (size_t s = 0; s < kPoolSamples; ++s) mapSample(&work[s * kPointers]);
        benchmark::ClobberMemory();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kPoolSamples));
}

void BM_TranscodePool_Ours(benchmark::State& state) {
    if (!poolAgrees()) {
        state.SkipWithError("library and lower bound disagree");
        return;
    }
    android::sp<TouchInputMapperUtil> util = latchedUtil();
    mapPool(state, [&util](PointerCoords* sample) {
        int mapped = util->transcode(AMOTION_EVENT_ACTION_MOVE, sample, kPointers);
        benchmark::DoNotOptimize(mapped);
    });
}
BENCHMARK(BM_TranscodePool_Ours)->UseManualTime();

void BM_TranscodePool_Limit(benchmark::State& state) {
    const PlainMapping plain;
    mapPool(state, [&plain](PointerCoords* sample) { limitMap(plain, sample, kPointers); });
}
BENCHMARK(BM_TranscodePool_Limit)->UseManualTime();

nbbench::RatioRegistration transcodeRatio{
    {"transcode_vs_plain", "BM_Transcode_Ours", 1, "BM_Transcode_Plain", 1, "<= 1.5"}};
nbbench::RatioRegistration transcodeLimitRatio{{"transcode_vs_limit",
                                                "BM_TranscodePool_Ours/manual_time", 1,
                                                "BM_TranscodePool_Limit/manual_time", 1, "<= 1.2"}};

}  // namespace
