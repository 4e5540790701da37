// Touch transcoding of a 10-pointer move sample while a gesture is latched,
// against the same arithmetic over a flat array of 10 x,y pairs.
//
// Both sides map their points in place again and again; after a few rounds
// the points sit on the viewport's edges, where they stay (the arithmetic
// costs the same for every value). This file is built without fused
// multiply-add, as the library's is, so both sides round alike.
#include <string.h>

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

nbbench::RatioRegistration transcodeRatio{
    {"transcode_vs_plain", "BM_Transcode_Ours", 1, "BM_Transcode_Plain", 1, "<= 1.5"}};

}  // namespace
