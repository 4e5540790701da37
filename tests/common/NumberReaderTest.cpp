#include <climits>

#include <gtest/gtest.h>

#include "audio/common/internal/NumberReader.h"

TEST(NumberReader, AtoiRulesWithSaturation) {
    struct Case {
        const char* text;
        bool found;
        int32_t value;
    } cases[] = {
        {"12abc", true, 12},
        {"  \t-7", true, -7},
        {"+3", true, 3},
        {"abc", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"- 1", false, 0},
        {"2147483647", true, INT_MAX},
        {"2147483648", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"-2147483649", true, INT_MIN},
        {"99999999999999999999999999", true, INT_MAX},
        {"0000000000000000000000000042", true, 42},
        {"4294967295", true, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t value = 99;
        EXPECT_EQ(c.found, android::readInt32(c.text, &value));
        EXPECT_EQ(c.found ? c.value : 99, value);
        EXPECT_EQ(c.value, android::readInt32Or0(c.text));
    }
    EXPECT_EQ(0, android::readInt32Or0(nullptr));
}
