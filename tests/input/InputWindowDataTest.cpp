#include <stdint.h>

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "VtableSlots.h"
#include "input/InputWindowData.h"

using android::InputWindowData;
using android::sp;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kMax = INT32_MAX;
constexpr int kMin = INT32_MIN;

struct Values {
    float scale, xOffset, yOffset;
};

std::string describe(const Values& v) {
    return "scale " + std::to_string(v.scale) + " offsets " + std::to_string(v.xOffset) + ", " +
           std::to_string(v.yOffset);
}

sp<InputWindowData> makeWindow(const Values& v) {
    sp<InputWindowData> window = new InputWindowData();
    window->setValues(v.scale, v.xOffset, v.yOffset);
    return window;
}

// A point adjusted by a window: its values, the point, the point after.
struct Adjustment {
    Values values;
    int x, y;
    int expectedX, expectedY;
};

// Each point is adjusted (result 0) to the expected one.
template <size_t N>
void expectAdjusted(const Adjustment (&cases)[N]) {
    for (const Adjustment& c : cases) {
        SCOPED_TRACE(describe(c.values) + " point " + std::to_string(c.x) + ", " +
                     std::to_string(c.y));
        sp<InputWindowData> window = makeWindow(c.values);
        int x = c.x, y = c.y;
        EXPECT_EQ(0, window->adjustPoint(&x, &y));
        EXPECT_EQ(c.expectedX, x);
        EXPECT_EQ(c.expectedY, y);
    }
}

TEST(InputWindowData, NewObjectLeavesEveryPointAsItIs) {
    sp<InputWindowData> window = new InputWindowData();
    EXPECT_EQ(1, window->isNop());
    const int points[][2] = {{0, 0}, {110, 220}, {-5, 7}, {kMax, kMin}, {16777217, -16777217}};
    for (const auto& point : points) {
        int x = point[0], y = point[1];
        EXPECT_EQ(1, window->adjustPoint(&x, &y));
        EXPECT_EQ(point[0], x);
        EXPECT_EQ(point[1], y);
    }
}

TEST(InputWindowData, IsNopComparesExactly) {
    const struct {
        Values values;
        int nop;
    } cases[] = {
        {{1, 0, 0}, 1},
        {{1, -0.0f, -0.0f}, 1},
        {{1, 0, -0.0f}, 1},
        {{1, 1, 0}, 0},
        {{1, 0, -1}, 0},
        {{1, 0, 1e-45f}, 0},  // smallest subnormal
        {{std::nextafterf(1.0f, 2.0f), 0, 0}, 0},
        {{2, 0, 0}, 0},
        {{-1, 0, 0}, 0},
        {{0, 0, 0}, 0},
        {{kNaN, 0, 0}, 0},
        {{1, kNaN, 0}, 0},
        {{1, 0, kNaN}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.values));
        EXPECT_EQ(c.nop, makeWindow(c.values)->isNop());
    }
}

TEST(InputWindowData, AdjustPointRemovesOffsetThenDividesOutScale) {
    const Adjustment cases[] = {
        {{2, 10, 20}, 110, 220, 50, 100},
        {{2, 10, 20}, 5, 20, -2, 0},  // -2.5 truncates toward zero
        {{2, 10, 20}, 11, 21, 0, 0},
        {{2, 10, 20}, -11, -21, -10, -20},
        // A scale of 1 with an offset only shifts.
        {{1, 5, -3}, 10, 10, 5, 13},
        {{1, 0.5f, -0.5f}, 10, 10, 9, 10},
        {{1, 0.5f, -0.5f}, -10, -10, -10, -9},
        {{0.5f, 0, 0}, 3, -3, 6, -6},
        {{-2, 0, 0}, 3, -3, -1, 1},
        // Attention: the coordinate goes through single precision, so
        // 16777217 is read as 16777216.
        {{1, 1, 0}, 16777217, 16777216, 16777215, 16777216},
        {{3, 0, 0}, 1, -1, 0, 0},
    };
    expectAdjusted(cases);
}

TEST(InputWindowData, QuotientsOutsideTheIntRangeSaturateAndNaNGivesZero) {
    const Adjustment cases[] = {
        // Scale 0: positive differences give the top, negative the
        // bottom, a zero difference (0 / 0) gives 0.
        {{0, 10, 20}, 11, 19, kMax, kMin},
        {{0, 10, 20}, 10, 20, 0, 0},
        {{0, 0, 0}, kMax, kMin, kMax, kMin},
        {{-0.0f, 0, 0}, 5, -5, kMin, kMax},
        {{1e-9f, 0, 0}, 3, -3, kMax, kMin},
        {{1e-9f, 0, 0}, -3, 3, kMin, kMax},
        // Around the limits in single precision: 2147483520 is the
        // largest float below 2^31; 2147483583 rounds down to it and
        // 2147483584 (half way) rounds to even, 2^31, which saturates.
        {{1, 0, 1}, 2147483520, 0, 2147483520, -1},
        {{1, 0, 1}, 2147483583, 0, 2147483520, -1},
        {{1, 0, 1}, 2147483584, 0, kMax, -1},
        {{1, 0, 1}, kMax, kMin, kMax, kMin},
        {{1, -1, 0.5f}, kMax, kMin, kMax, kMin},
        {{1, kInf, -kInf}, 5, 5, kMin, kMax},
        {{kInf, 0, 0}, 5, -5, 0, 0},
        // Not a number anywhere in the arithmetic gives 0.
        {{kNaN, 0, 0}, 5, -5, 0, 0},
        {{1, kNaN, 0}, 5, 5, 0, 5},
        {{1, 0, kNaN}, 5, 5, 5, 0},
        {{kInf, kInf, 0}, 5, 5, 0, 0},  // -inf / inf
    };
    expectAdjusted(cases);
}

TEST(InputWindowData, XIsWrittenBeforeYIsRead) {
    sp<InputWindowData> window = makeWindow({2, 10, 20});
    int both = 110;
    EXPECT_EQ(0, window->adjustPoint(&both, &both));
    EXPECT_EQ(15, both);  // x: (110 - 10) / 2 = 50, then y: (50 - 20) / 2 = 15
}

TEST(InputWindowData, SetValuesReplacesAllThree) {
    sp<InputWindowData> window = makeWindow({2, 10, 20});
    EXPECT_EQ(0, window->isNop());
    window->setValues(1, -0.0f, 0);
    EXPECT_EQ(1, window->isNop());
    int x = 7, y = 9;
    EXPECT_EQ(1, window->adjustPoint(&x, &y));
    EXPECT_EQ(7, x);
    EXPECT_EQ(9, y);
    window->setValues(4, 0, 8);
    EXPECT_EQ(0, window->adjustPoint(&x, &y));
    EXPECT_EQ(1, x);
    EXPECT_EQ(0, y);
}

TEST(InputWindowData, UpdateInfoAnswersOneAndChangesNothing) {
    sp<InputWindowData> window = makeWindow({2, 10, 20});
    EXPECT_EQ(1, window->updateInfo());
    EXPECT_EQ(0, window->isNop());
    int x = 110, y = 220;
    EXPECT_EQ(0, window->adjustPoint(&x, &y));
    EXPECT_EQ(50, x);
    EXPECT_EQ(100, y);

    sp<InputWindowData> fresh = new InputWindowData();
    EXPECT_EQ(1, fresh->updateInfo());
    EXPECT_EQ(1, fresh->isNop());
}

TEST(InputWindowData, UpdateInfoComesBeforeTheDestructorInTheVtable) {
    sp<InputWindowData> window = new InputWindowData();
    void* updateInfo = nbtest::exportedFunction("_ZN7android15InputWindowData10updateInfoEv");
    void* complete = nbtest::exportedFunction("_ZN7android15InputWindowDataD1Ev");
    void* deleting = nbtest::exportedFunction("_ZN7android15InputWindowDataD0Ev");
    ASSERT_NE(nullptr, updateInfo);
    ASSERT_NE(nullptr, complete);
    ASSERT_NE(nullptr, deleting);
    EXPECT_EQ(updateInfo, nbtest::vtableSlot(window.get(), 0));
    EXPECT_EQ(complete, nbtest::vtableSlot(window.get(), 1));
    EXPECT_EQ(deleting, nbtest::vtableSlot(window.get(), 2));
}

TEST(InputWindowData, GetInputWindowDataOfZeroIsEmpty) {
    sp<InputWindowData> window = new InputWindowData();
    sp<InputWindowData> none = InputWindowData::getInputWindowData(0);
    EXPECT_EQ(nullptr, none.get());
    EXPECT_FALSE(none);
    EXPECT_EQ(1, window->getStrongCount());
}

TEST(InputWindowData, GetInputWindowDataHoldsOneMoreStrongReference) {
    sp<InputWindowData> window = makeWindow({2, 10, 20});
    const long address = reinterpret_cast<long>(window.get());
    EXPECT_EQ(1, window->getStrongCount());
    {
        sp<InputWindowData> ref = InputWindowData::getInputWindowData(address);
        EXPECT_EQ(window.get(), ref.get());
        EXPECT_EQ(2, window->getStrongCount());
        {
            sp<InputWindowData> again = InputWindowData::getInputWindowData(address);
            EXPECT_EQ(3, window->getStrongCount());
        }
        EXPECT_EQ(2, window->getStrongCount());
        // The reference reaches the same object and its values.
        int x = 110, y = 220;
        EXPECT_EQ(0, ref->adjustPoint(&x, &y));
        EXPECT_EQ(50, x);
        window.clear();
        EXPECT_EQ(1, ref->getStrongCount());  // the returned reference keeps it alive
        EXPECT_EQ(0, ref->isNop());
    }
    // The last release destroyed the object (the sanitizer build reports a
    // leak otherwise).
}

TEST(InputWindowData, GetInputWindowDataCanTakeTheFirstReference) {
    InputWindowData* raw = new InputWindowData();
    sp<InputWindowData> ref = InputWindowData::getInputWindowData(reinterpret_cast<long>(raw));
    EXPECT_EQ(raw, ref.get());
    EXPECT_EQ(1, ref->getStrongCount());
    ref.clear();  // deletes the object; a leak or a double free would show in the sanitizer build
}

}  // namespace
