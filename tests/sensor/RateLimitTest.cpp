// The sensor device's rate limit without its division, against the
// comparison it stands for, (elapsed / 1000) < delay, at the edges where
// a product and a truncated quotient part: each multiple of 1000 and the
// nanoseconds either side, negative elapsed times and delays (a host may
// write its State's timestamp and delay), and the extremes.
#include <stdint.h>

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/internal/RateLimit.h"

using android::comesTooSoon;

namespace {

TEST(SensorRateLimit, DropsExactlyWhatTheMicrosecondComparisonDrops) {
    // What a period set through setDelay gives, and the cases of a delay
    // written by a host.
    struct Case {
        int32_t delay;
        int64_t elapsed;
        bool tooSoon;
    };
    const Case named[] = {
        {20000, 19999999, true},  // 20 ms: one nanosecond short
        {20000, 20000000, false}, {20000, 20000999, false}, {1, 999, true},
        {1, 1000, false},         {1, -5000000, true},      {0, 0, false},
        {0, -999, false},  // truncated to 0 microseconds: not below 0
        {0, -1000, true},         {-1, -1999, false},       {-1, -2000, true},
    };
    for (const Case& c : named) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " elapsed " << c.elapsed);
        EXPECT_EQ(c.tooSoon, comesTooSoon(c.elapsed, c.delay));
    }

    const int32_t delays[] = {
        std::numeric_limits<int32_t>::min(), -1000, -2, -1, 0, 1, 2, 999, 1000, 20000,
        std::numeric_limits<int32_t>::max()};
    const int64_t offsets[] = {-1001, -1000, -999, -1, 0, 1, 999, 1000, 1001};
    for (int32_t delay : delays) {
        std::vector<int64_t> elapsed = {std::numeric_limits<int64_t>::min(),
                                        std::numeric_limits<int64_t>::max(), 0};
        for (int64_t around :
             {int64_t{delay} * 1000, int64_t{delay - int64_t{1}} * 1000, int64_t{0}})
            for (int64_t offset : offsets) elapsed.push_back(around + offset);
        for (int64_t e : elapsed) {
            SCOPED_TRACE(testing::Message() << "delay " << delay << " elapsed " << e);
            EXPECT_EQ(e / 1000 < delay, comesTooSoon(e, delay));
        }
    }
}

}  // namespace
