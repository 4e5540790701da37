#include <limits.h>

#include <string>

#include <gtest/gtest.h>

#include "dualinstance/ExtUserId.h"

namespace {

TEST(ExtUserId, IdGivesTypeKindRealIdAndInstance) {
    struct Case {
        int id;
        int type;
        int ordinary;
        int real;
        int instance;
    } cases[] = {
        {0, 0, 1, 0, -1},
        {1, 1, 0, 0, -1},  // extended, yet instance -1
        {2, 2, 0, 0, 0},
        {4, 4, 0, 0, 1},
        {10, 0, 1, 10, -1},
        {12, 2, 0, 1, 0},
        {13, 3, 1, 13, -1},
        {102, 2, 0, 10, 0},
        {104, 4, 0, 10, 1},
        {-1, -1, 1, -1, -1},  // negative special ids come back unchanged
        {-12, -2, 1, -12, -1},
        {-14, -4, 1, -14, -1},
        // Attention: a secondary user whose id ends in 1, 2 or 4 reads as
        // an extended id of user 1.
        {11, 1, 0, 1, -1},
        {14, 4, 0, 1, 1},
        {15, 5, 1, 15, -1},
        {19, 9, 1, 19, -1},
        {2147483644, 4, 0, 214748364, 1},
        {INT_MAX, 7, 1, INT_MAX, -1},
        {INT_MIN, -8, 1, INT_MIN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.type, getTypeOfUser(c.id));
        EXPECT_EQ(c.ordinary, isOrigUserId(c.id));
        EXPECT_EQ(c.real, getRealUserId(c.id));
        EXPECT_EQ(c.instance, getInstanceId(c.id));
    }
}

TEST(ExtUserId, BuildAndExtendMakeOnlyTypesOneTwoAndFour) {
    struct Case {
        const char* call;
        int result;
        int expected;
    } cases[] = {
        {"buildExtUserId(10, 2)", buildExtUserId(10, 2), 102},
        {"buildExtUserId(10, 4)", buildExtUserId(10, 4), 104},
        {"buildExtUserId(10, 1)", buildExtUserId(10, 1), 101},
        {"buildExtUserId(10, 3)", buildExtUserId(10, 3), 101},
        {"buildExtUserId(10, 0)", buildExtUserId(10, 0), 101},
        {"buildExtUserId(10, -2)", buildExtUserId(10, -2), 101},
        {"buildExtUserId(10, 12)", buildExtUserId(10, 12), 101},
        {"buildExtUserId(-3, 2)", buildExtUserId(-3, 2), -28},
        {"buildExtUserId(214748364, 4)", buildExtUserId(214748364, 4), 2147483644},
        {"buildExtUserId(-214748364, 4)", buildExtUserId(-214748364, 4), -2147483636},
        // Outside the range that has extended ids the arithmetic wraps in
        // 32 bits instead of being undefined.
        {"buildExtUserId(214748365, 1)", buildExtUserId(214748365, 1), INT_MIN + 3},
        {"getExtUserId(0, 0)", getExtUserId(0, 0), 2},
        {"getExtUserId(0, 1)", getExtUserId(0, 1), 4},
        {"getExtUserId(0, -1)", getExtUserId(0, -1), 1},
        {"getExtUserId(10, 7)", getExtUserId(10, 7), 104},
        {"getExtUserId(102, 5)", getExtUserId(102, 5), 104},  // the real id 10 first
        {"getExtUserId(104, -3)", getExtUserId(104, -3), 101},
        {"getExtUserId(104, 0)", getExtUserId(104, 0), 102},
        {"getExtUserId(13, 0)", getExtUserId(13, 0), 132},  // 13 is ordinary
        {"getExtUserId(10, INT_MAX)", getExtUserId(10, INT_MAX), 104},
        {"getExtUserId(10, INT_MIN)", getExtUserId(10, INT_MIN), 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.expected, c.result);
    }
}

TEST(ExtUserId, BuiltIdsReadBackAsTheirRealUserAndInstance) {
    struct Kind {
        int type;
        int instance;
    } kinds[] = {{2, 0}, {4, 1}, {1, -1}};
    for (int real : {0, 1, 4, 10, 999, 214748364}) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::to_string(real) + " type " + std::to_string(kind.type));
            const int ext = buildExtUserId(real, kind.type);
            EXPECT_EQ(0, isOrigUserId(ext));
            EXPECT_EQ(kind.type, getTypeOfUser(ext));
            EXPECT_EQ(real, getRealUserId(ext));
            EXPECT_EQ(kind.instance, getInstanceId(ext));
        }
    }
}

}  // namespace
