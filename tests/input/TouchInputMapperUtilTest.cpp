#include <stdint.h>
#include <string.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <input/Input.h>
#include <utils/String8.h>

#include <gtest/gtest.h>

#include "VtableSlots.h"
#include "input/TouchInputMapperUtil.h"

using android::PointerCoords;
using android::sp;
using android::String8;
using android::TouchInputMapperUtil;

namespace {

constexpr int kDown = AMOTION_EVENT_ACTION_DOWN;
constexpr int kUp = AMOTION_EVENT_ACTION_UP;
constexpr int kMove = AMOTION_EVENT_ACTION_MOVE;
constexpr int kCancel = AMOTION_EVENT_ACTION_CANCEL;
constexpr int kOutside = AMOTION_EVENT_ACTION_OUTSIDE;
constexpr int kPointerIndex1 = 1 << 8;  // pointer index bits of the action value
constexpr int kPointerDown1 = AMOTION_EVENT_ACTION_POINTER_DOWN | kPointerIndex1;
constexpr int kPointerUp1 = AMOTION_EVENT_ACTION_POINTER_UP | kPointerIndex1;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Point {
    float x;
    float y;
};

// One step of a gesture: a motion sample, or a call made between samples.
struct Step {
    enum Kind { kSample, kReset, kViewport, kRect } kind;
    int action;
    std::vector<Point> in;
    int result;
    std::vector<Point> out;  // expected X and Y after the call
    int a, b, c, d;          // arguments of setViewport / setTranscodeRect
};

Step mapped(int action, std::vector<Point> in, std::vector<Point> out) {
    return {Step::kSample, action, std::move(in), 1, std::move(out), 0, 0, 0, 0};
}
Step unmapped(int action, std::vector<Point> in) {
    std::vector<Point> out = in;
    return {Step::kSample, action, std::move(in), 0, std::move(out), 0, 0, 0, 0};
}
Step resetLatch() { return {Step::kReset, 0, {}, 0, {}, 0, 0, 0, 0}; }
Step viewport(int l, int t, int r, int b) { return {Step::kViewport, 0, {}, 0, {}, l, t, r, b}; }
Step rect(int x, int y, int w, int h) { return {Step::kRect, 0, {}, 0, {}, x, y, w, h}; }

struct GestureCase {
    const char* name;
    std::vector<Step> steps;  // run on a new object
};

// Bit-exact comparison; any NaN matches an expected NaN.
::testing::AssertionResult sameFloat(float expected, float actual) {
    if (std::isnan(expected)) {
        if (std::isnan(actual)) return ::testing::AssertionSuccess();
    } else {
        uint32_t e, a;
        memcpy(&e, &expected, sizeof(e));
        memcpy(&a, &actual, sizeof(a));
        if (e == a) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected " << std::hexfloat << expected << " got "
                                         << actual << std::defaultfloat << " (" << actual << ")";
}

class TouchInputMapperUtilTest : public ::testing::Test {
protected:
    // Pointers carry more axes than X and Y, and one pointer past the count
    // is passed in the array; neither may change.
    static PointerCoords makePointer(const Point& p, size_t index) {
        // clear() empties the bits only, as on the platform: the values are
        // zeroed first so that the bytes the checks compare are all set.
        PointerCoords coords;
        memset(&coords, 0, sizeof(coords));
        coords.clear();
        coords.setAxisValue(AMOTION_EVENT_AXIS_X, p.x);
        coords.setAxisValue(AMOTION_EVENT_AXIS_Y, p.y);
        coords.setAxisValue(AMOTION_EVENT_AXIS_PRESSURE, 0.25f + static_cast<float>(index));
        coords.setAxisValue(AMOTION_EVENT_AXIS_SIZE, -7.5f);
        coords.setAxisValue(20, kNaN);
        return coords;
    }

    void runSample(const Step& step) {
        std::vector<PointerCoords> coords;
        for (size_t i = 0; i < step.in.size(); ++i) coords.push_back(makePointer(step.in[i], i));
        const PointerCoords beyond = makePointer({123.0f, 456.0f}, 99);
        coords.push_back(beyond);
        const std::vector<PointerCoords> before = coords;

        const unsigned int count = static_cast<unsigned int>(step.in.size());
        EXPECT_EQ(step.result, mapper->transcode(step.action, coords.data(), count));

        for (size_t i = 0; i < step.in.size(); ++i) {
            SCOPED_TRACE("pointer " + std::to_string(i));
            // What the pointer holds once X and Y are set to the expected
            // values: the platform stores a 0 set on an axis that has no
            // value as no value at all, which reads back as +0.
            PointerCoords want = before[i];
            want.setAxisValue(AMOTION_EVENT_AXIS_X, step.out[i].x);
            want.setAxisValue(AMOTION_EVENT_AXIS_Y, step.out[i].y);
            EXPECT_TRUE(sameFloat(want.getAxisValue(AMOTION_EVENT_AXIS_X),
                                  coords[i].getAxisValue(AMOTION_EVENT_AXIS_X)));
            EXPECT_TRUE(sameFloat(want.getAxisValue(AMOTION_EVENT_AXIS_Y),
                                  coords[i].getAxisValue(AMOTION_EVENT_AXIS_Y)));
            EXPECT_EQ(want.bits, coords[i].bits);
            for (int32_t axis = AMOTION_EVENT_AXIS_PRESSURE; axis < 64; ++axis) {
                EXPECT_TRUE(sameFloat(before[i].getAxisValue(axis), coords[i].getAxisValue(axis)))
                    << "axis " << axis << ", not X or Y, changed";
            }
        }
        EXPECT_EQ(0, memcmp(&beyond, &coords[count], sizeof(beyond)))
            << "a pointer past the count changed";
    }

    void run(const GestureCase& gesture) {
        SCOPED_TRACE(gesture.name);
        mapper = new TouchInputMapperUtil();
        for (size_t i = 0; i < gesture.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = gesture.steps[i];
            switch (step.kind) {
                case Step::kSample:
                    runSample(step);
                    break;
                case Step::kReset:
                    mapper->reset();
                    break;
                case Step::kViewport:
                    mapper->setViewport(step.a, step.b, step.c, step.d);
                    break;
                case Step::kRect:
                    mapper->setTranscodeRect(step.a, step.b, step.c, step.d);
                    break;
            }
        }
    }

    void runAll(const std::vector<GestureCase>& cases) {
        for (const GestureCase& gesture : cases) run(gesture);
    }

    sp<TouchInputMapperUtil> mapper;
};

// Viewport and rectangle of the worked example.
const Step kViewport = viewport(0, 0, 1920, 1080);
const Step kRect = rect(100, 200, 960, 540);
const Point kInside = {580, 470};        // the centre of the rectangle
const Point kInsideMapped = {960, 540};  // the centre of the viewport

TEST_F(TouchInputMapperUtilTest, WorkedExample) {
    run({"worked example",
         {kViewport, kRect, mapped(kDown, {{580, 470}}, {{960, 540}}),
          mapped(kMove, {{50, 100}}, {{0, 0}}), mapped(kMove, {{2000, 900}}, {{1920, 1080}}),
          mapped(kMove, {{1059.5f, 739.5f}}, {{1919, 1079}}),
          mapped(kUp, {{3000, -50}}, {{1920, 0}}), unmapped(kMove, {kInside})}});
}

TEST_F(TouchInputMapperUtilTest, EachOperationRoundsInSinglePrecisionInOrder) {
    // Attention: these results are the single-precision roundings of
    // subtract, multiply, divide, add, one after the other. Computing in
    // double, or dividing the spans first, gives different low bits
    // (0x1.94edb8p+9 and 0x1.d0ccc8p+5).
    run({"rounding",
         {viewport(17, 0, 1017, 1000), rect(3, 0, 7, 1000),
          mapped(kDown, {{0x1.11999ap+3f, 500}, {0x1.a4d35ap+1f, 0.5f}},
                 {{0x1.94edb6p+9f, 500}, {0x1.d0cccap+5f, 0.5f}})}});
}

TEST_F(TouchInputMapperUtilTest, DownLatchesOnlyInsideTheHalfOpenRectangle) {
    const float justLeftOfRight = std::nextafterf(1060.0f, 0.0f);
    const float justAboveBottom = std::nextafterf(740.0f, 0.0f);
    runAll({
        {"left edge", {kViewport, kRect, mapped(kDown, {{100, 470}}, {{0, 540}})}},
        {"top edge", {kViewport, kRect, mapped(kDown, {{580, 200}}, {{960, 0}})}},
        {"top-left corner", {kViewport, kRect, mapped(kDown, {{100, 200}}, {{0, 0}})}},
        {"just left of the right edge",
         {kViewport, kRect,
          mapped(kDown, {{justLeftOfRight, justAboveBottom}},
                 {{0x1.dffffcp+10f, 0x1.0dfffep+10f}})}},
        {"right edge", {kViewport, kRect, unmapped(kDown, {{1060, 470}})}},
        {"bottom edge", {kViewport, kRect, unmapped(kDown, {{580, 740}})}},
        {"left of the left edge",
         {kViewport, kRect, unmapped(kDown, {{std::nextafterf(100.0f, 0.0f), 470}})}},
        {"above the top edge",
         {kViewport, kRect, unmapped(kDown, {{580, std::nextafterf(200.0f, 0.0f)}})}},
        // The bound 16777217 becomes 16777216 in float, so a down there
        // is inside although the integer comparison would say outside.
        {"bounds compared in float",
         {viewport(0, 0, 100, 100), rect(16777217, 0, 10, 10),
          mapped(kDown, {{16777216.0f, 5}}, {{0, 50}})}},
        // The right bound INT_MAX + 1 wraps to INT_MIN: nothing is inside.
        {"right bound beyond the int range",
         {viewport(0, 0, 100, 100), rect(INT32_MAX, 0, 1, 10),
          unmapped(kDown, {{2147483648.0f, 5}}), unmapped(kDown, {{-2147483648.0f, 5}})}},
    });
}

TEST_F(TouchInputMapperUtilTest, NewObjectNeverLatches) {
    runAll({{"defaults",
             {unmapped(kDown, {{0, 0}}), unmapped(kDown, {{-0.0f, -0.0f}}),
              unmapped(kMove, {{0, 0}}), unmapped(kUp, {{0, 0}})}},
            {"viewport only", {kViewport, unmapped(kDown, {{0, 0}}), unmapped(kDown, {{1, 1}})}}});
}

TEST_F(TouchInputMapperUtilTest, GestureStartedOutsideStaysUnmapped) {
    run({"outside down",
         {kViewport, kRect, unmapped(kDown, {{50, 50}}), unmapped(kMove, {kInside}),
          unmapped(kPointerDown1, {kInside, kInside}), unmapped(kUp, {kInside}),
          mapped(kDown, {kInside}, {kInsideMapped})}});
}

TEST_F(TouchInputMapperUtilTest, EveryPointerIsMappedWhileLatched) {
    run({"multi-touch",
         {kViewport, kRect, mapped(kDown, {kInside}, {kInsideMapped}),
          mapped(kPointerDown1, {kInside, {2000, 100}}, {kInsideMapped, {1920, 0}}),
          mapped(kMove, {{340, 335}, {820, 605}, {-5000, 5000}},
                 {{480, 270}, {1440, 810}, {0, 1080}}),
          // Five pointers, the last without an X value: four are mapped
          // together and the fifth alone, each to its own place.
          mapped(kMove, {{340, 335}, {820, 605}, {100, 200}, {580, 470}, {0, 335}},
                 {{480, 270}, {1440, 810}, {0, 0}, {960, 540}, {0, 270}}),
          // Seven pointers, the third without a Y value: the pointers on
          // either side of it, taken in pairs and in fours, map as alone.
          mapped(kMove,
                 {{340, 335},
                  {820, 605},
                  {580, 0},
                  {100, 200},
                  {580, 470},
                  {2000, 100},
                  {-5000, 5000}},
                 {{480, 270}, {1440, 810}, {960, 0}, {0, 0}, {960, 540}, {1920, 0}, {0, 1080}}),
          // The first without an X value, then six that hold both.
          mapped(
              kMove,
              {{0, 335}, {820, 605}, {580, 470}, {340, 335}, {100, 200}, {2000, 100}, {580, 470}},
              {{0, 270}, {1440, 810}, {960, 540}, {480, 270}, {0, 0}, {1920, 0}, {960, 540}}),
          mapped(kPointerUp1, {kInside, {100, 200}}, {kInsideMapped, {0, 0}}),
          mapped(kMove, {}, {}), mapped(kUp, {kInside}, {kInsideMapped}),
          unmapped(kMove, {kInside})}});
}

// Samples of every length up to two long blocks, first with every pointer
// holding X and Y, then with one pointer lacking X (a 0 is not stored) or
// Y, at each place in turn: each pointer maps as it would alone, whichever
// way the sample as a whole is taken.
TEST_F(TouchInputMapperUtilTest, EveryCountWithOnePointerLackingAnAxis) {
    // Whole numbers that map exactly: X' = 2 (X - 100), Y' = 2 (Y - 200),
    // spread so that both clamps are taken.
    auto place = [](unsigned int i) {
        return Point{static_cast<float>(60 + (103 * i) % 1100),
                     static_cast<float>(150 + (61 * i) % 700)};
    };
    auto image = [](Point p) {
        auto clamp = [](float v, float high) { return v < 0 ? 0 : v > high ? high : v; };
        return Point{clamp(2 * (p.x - 100), 1920), clamp(2 * (p.y - 200), 1080)};
    };
    const std::vector<unsigned int> counts = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                              13, 14, 15, 16, 17, 18, 19, 31, 32, 33, 34};
    for (unsigned int count : counts) {
        // -1: none lacks an axis; 2k: pointer k lacks X; 2k + 1: it lacks Y.
        for (int lacking = -1; lacking < static_cast<int>(2 * count); ++lacking) {
            SCOPED_TRACE("count " + std::to_string(count) + ", lacking " + std::to_string(lacking));
            std::vector<Point> in, out;
            for (unsigned int i = 0; i < count; ++i) {
                Point p = place(i);
                if (lacking >= 0 && static_cast<unsigned int>(lacking / 2) == i)
                    (lacking % 2 == 0 ? p.x : p.y) = 0;
                in.push_back(p);
                out.push_back(image(p));
            }
            run({"block",
                 {kViewport, kRect, mapped(kDown, {kInside}, {kInsideMapped}),
                  mapped(kMove, in, out)}});
        }
    }
}

TEST_F(TouchInputMapperUtilTest, OnlyWholeDownUpAndCancelValuesChangeTheLatch) {
    runAll({
        {"while clear",
         {kViewport, kRect, unmapped(kDown | kPointerIndex1, {kInside}), unmapped(kMove, {kInside}),
          unmapped(kPointerDown1, {kInside}), unmapped(kOutside, {kInside}),
          mapped(kDown, {kInside}, {kInsideMapped})}},
        {"while set",
         {kViewport, kRect, mapped(kDown, {kInside}, {kInsideMapped}),
          mapped(kUp | kPointerIndex1, {kInside}, {kInsideMapped}),
          mapped(kCancel | kPointerIndex1, {kInside}, {kInsideMapped}),
          mapped(kOutside, {kInside}, {kInsideMapped}),
          // A new down is mapped without being tested again.
          mapped(kDown, {{50, 100}}, {{0, 0}}), mapped(kMove, {kInside}, {kInsideMapped}),
          mapped(kCancel, {{2000, 900}}, {{1920, 1080}}), unmapped(kMove, {kInside})}},
        {"up and cancel with no pointers",
         {kViewport, kRect, mapped(kDown, {kInside}, {kInsideMapped}), mapped(kUp, {}, {}),
          unmapped(kMove, {kInside}), mapped(kDown, {kInside}, {kInsideMapped}),
          mapped(kCancel, {}, {}), unmapped(kMove, {kInside})}},
        {"down with no pointers does not latch",
         {kViewport, kRect, unmapped(kDown, {}), unmapped(kMove, {kInside})}},
    });
}

TEST_F(TouchInputMapperUtilTest, ResetStopsTheGestureAtOnce) {
    run({"reset",
         {kViewport, kRect, mapped(kDown, {kInside}, {kInsideMapped}), resetLatch(),
          unmapped(kMove, {kInside}), unmapped(kUp, {kInside}),
          mapped(kDown, {kInside}, {kInsideMapped}), resetLatch(), unmapped(kDown, {{50, 50}}),
          unmapped(kMove, {kInside}), resetLatch(), resetLatch(),
          mapped(kDown, {kInside}, {kInsideMapped})}});
}

TEST_F(TouchInputMapperUtilTest, NewViewportAndRectangleApplyMidGesture) {
    run({"changes",
         {kViewport, kRect, mapped(kDown, {kInside}, {kInsideMapped}), viewport(0, 0, 960, 540),
          mapped(kMove, {kInside}, {{480, 270}}), rect(0, 0, 1920, 1080),
          mapped(kMove, {{960, 540}}, {{480, 270}}), viewport(-100, -50, 100, 50),
          mapped(kMove, {{0, 0}, {1920, 1080}}, {{-100, -50}, {100, 50}}),
          mapped(kUp, {{960, 540}}, {{0, 0}}),
          // Setting the rectangle while clear does not latch by itself.
          rect(100, 200, 960, 540), unmapped(kMove, {kInside})}});
}

TEST_F(TouchInputMapperUtilTest, DegenerateViewportsCollapseOntoAnEdge) {
    runAll({
        {"empty viewport",
         {viewport(0, 0, 0, 0), kRect, mapped(kDown, {kInside}, {{0, 0}}),
          mapped(kMove, {{-1e30f, 1e30f}, {100, 200}}, {{0, 0}, {0, 0}})}},
        {"single point viewport",
         {viewport(30, 40, 30, 40), kRect, mapped(kDown, {kInside}, {{30, 40}}),
          mapped(kMove, {{2000, -2000}}, {{30, 40}})}},
        // Attention: with a span of 0 an infinite coordinate gives
        // infinity times 0, a NaN, which is written unchanged.
        {"empty viewport, infinite coordinate",
         {viewport(0, 0, 0, 0), kRect, mapped(kDown, {kInside}, {{0, 0}}),
          mapped(kMove, {{kInf, -kInf}}, {{kNaN, kNaN}})}},
        // Lower limit first, then upper: everything ends on the right
        // and bottom edges.
        {"reversed viewport",
         {viewport(1000, 800, 0, 0), kRect, mapped(kDown, {kInside}, {{0, 0}}),
          mapped(kMove, {{100, 200}, {1060, 740}, {-3000, 3000}, {kInf, -kInf}},
                 {{0, 0}, {0, 0}, {0, 0}, {0, 0}})}},
    });
}

TEST_F(TouchInputMapperUtilTest, ZeroSizeRectangleWhileLatchedFollowsFloatDivision) {
    run({"zero width and height",
         {kViewport, kRect, mapped(kDown, {kInside}, {kInsideMapped}), rect(100, 200, 0, 540),
          // Away from the origin: +-infinity, clamped to an edge.
          mapped(kMove, {{580, 470}, {50, 470}}, {{1920, 540}, {0, 540}}),
          // At the origin: 0 / 0, a NaN, written as it is.
          mapped(kMove, {{100, 470}}, {{kNaN, 540}}), rect(100, 200, 0, 0),
          mapped(kMove, {{580, 100}, {100, 200}}, {{1920, 0}, {kNaN, kNaN}}),
          mapped(kUp, {{100, 740}}, {{kNaN, 1080}}),
          // The empty rectangle cannot latch again.
          unmapped(kDown, {{100, 200}})}});
}

TEST_F(TouchInputMapperUtilTest, NotANumberAndInfiniteCoordinates) {
    runAll({
        {"NaN down",
         {kViewport, kRect, unmapped(kDown, {{kNaN, 470}}), unmapped(kDown, {{580, kNaN}}),
          unmapped(kMove, {kInside})}},
        {"infinite down",
         {kViewport, kRect, unmapped(kDown, {{kInf, 470}}), unmapped(kDown, {{-kInf, 470}}),
          unmapped(kDown, {{580, kInf}}), unmapped(kDown, {{580, -kInf}})}},
        {"while latched",
         {kViewport, kRect, mapped(kDown, {kInside}, {kInsideMapped}),
          mapped(kMove, {{kNaN, 470}, {580, kNaN}}, {{kNaN, 540}, {960, kNaN}}),
          mapped(kMove, {{kInf, -kInf}, {-kInf, kInf}}, {{1920, 0}, {0, 1080}}),
          mapped(kUp, {{kNaN, kNaN}}, {{kNaN, kNaN}}), unmapped(kMove, {kInside})}},
    });
}

TEST_F(TouchInputMapperUtilTest, MapsCoordinatesNeverSet) {
    // A pointer without X or Y reads them as 0; mapping writes both axes.
    mapper = new TouchInputMapperUtil();
    mapper->setViewport(0, 0, 1920, 1080);
    mapper->setTranscodeRect(-100, -200, 960, 540);
    PointerCoords coords;
    coords.clear();
    EXPECT_EQ(1, mapper->transcode(kDown, &coords, 1));
    EXPECT_TRUE(sameFloat(200, coords.getAxisValue(AMOTION_EVENT_AXIS_X)));
    EXPECT_TRUE(sameFloat(400, coords.getAxisValue(AMOTION_EVENT_AXIS_Y)));
    EXPECT_EQ(uint64_t(3), coords.bits);
}

TEST(TouchInputMapperUtilDump, AppendsTheRectangle) {
    struct Case {
        int x, y, w, h;
        const char* expected;
    } cases[] = {
        {0, 0, 0, 0, "    TranscodeRect: 0x0, 0x0\n"},
        {100, 200, 960, 540, "    TranscodeRect: 100x200, 960x540\n"},
        {-1, INT32_MIN, INT32_MAX, -540, "    TranscodeRect: -1x-2147483648, 2147483647x-540\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        sp<TouchInputMapperUtil> mapper = new TouchInputMapperUtil();
        if (c.w != 0) mapper->setTranscodeRect(c.x, c.y, c.w, c.h);
        mapper->setViewport(1, 2, 3, 4);  // not part of the dump
        String8 out("Touch:\n");
        mapper->dump(out);
        EXPECT_EQ(std::string("Touch:\n") + c.expected, out.c_str());
    }
}

TEST(TouchInputMapperUtilAbi, DestructorFormsFillTheVirtualSlots) {
    sp<TouchInputMapperUtil> mapper = new TouchInputMapperUtil();
    void* complete = nbtest::exportedFunction("_ZN7android20TouchInputMapperUtilD1Ev");
    void* deleting = nbtest::exportedFunction("_ZN7android20TouchInputMapperUtilD0Ev");
    ASSERT_NE(nullptr, complete);
    ASSERT_NE(nullptr, deleting);
    EXPECT_EQ(complete, nbtest::vtableSlot(mapper.get(), 0));
    EXPECT_EQ(deleting, nbtest::vtableSlot(mapper.get(), 1));
}

}  // namespace
