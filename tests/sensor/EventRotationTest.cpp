// Turning sensor events to the display's rotation.
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "sensor/EventRotation.h"

namespace {

const float kNaN = nanf("");

// A float as its bits would show it: -0 and NaN stay visible.
std::string show(float value) {
    if (isnan(value)) return "nan";
    if (value == 0) return signbit(value) ? "-0" : "0";
    char text[32];
    snprintf(text, sizeof(text), "%g", value);
    return text;
}

bool same(float a, float b) {
    if (isnan(a) || isnan(b)) return isnan(a) && isnan(b);
    return memcmp(&a, &b, sizeof(float)) == 0;
}

sensors_event_t eventOf(int type, float a, float b, float c) {
    sensors_event_t event;
    memset(&event, 0, sizeof(event));
    event.version = sizeof(sensors_event_t);
    event.sensor = 7;
    event.type = type;
    event.timestamp = 99;
    for (int i = 0; i < 16; ++i) event.data[i] = 100.0f + static_cast<float>(i);
    event.data[0] = a;
    event.data[1] = b;
    event.data[2] = c;
    event.flags = 0x1234;
    return event;
}

struct Case {
    int type;
    int rotation;
    float in[3];
    float out[3];
    int result;
};

void check(const Case& c) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " rotation " + std::to_string(c.rotation) +
                 " in (" + show(c.in[0]) + ", " + show(c.in[1]) + ", " + show(c.in[2]) + ")");
    sensors_event_t event = eventOf(c.type, c.in[0], c.in[1], c.in[2]);
    const sensors_event_t before = event;
    EXPECT_EQ(c.result, processEventBeforeSend(&event, c.rotation));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(same(c.out[i], event.data[i]))
            << "data[" << i << "]: expected " << show(c.out[i]) << ", got " << show(event.data[i]);
    // Nothing else in the event changes.
    sensors_event_t rest = event;
    memcpy(rest.data, before.data, 3 * sizeof(float));
    EXPECT_EQ(0, memcmp(&rest, &before, sizeof(before)));
}

TEST(EventRotation, VectorTypesTurnXAndYAndKeepZ) {
    const int vectorTypes[] = {1, 2, 4, 9, 10, 11};
    for (int type : vectorTypes) {
        const Case cases[] = {
            {type, 1, {1, 2, 9.8f}, {-2, 1, 9.8f}, 1},
            {type, 2, {1, 2, 9.8f}, {-1, -2, 9.8f}, 1},
            {type, 3, {1, 2, 9.8f}, {2, -1, 9.8f}, 1},
            {type, 4, {1, 2, 9.8f}, {1, 2, 9.8f}, 2},
            {type, 0, {1, 2, 9.8f}, {1, 2, 9.8f}, 0},
            {type, 5, {1, 2, 9.8f}, {1, 2, 9.8f}, 0},
            {type, -1, {1, 2, 9.8f}, {1, 2, 9.8f}, 0},
            // Attention: negating 0 gives -0.
            {type, 1, {0, 0, 0}, {-0.0f, 0, 0}, 1},
            {type, 2, {0, 0, 0}, {-0.0f, -0.0f, 0}, 1},
            {type, 3, {0, 0, 0}, {0, -0.0f, 0}, 1},
            {type, 2, {-0.0f, 3, 0}, {0, -3, 0}, 1},
        };
        for (const Case& c : cases) check(c);
    }
}

TEST(EventRotation, OrientationTurnsTheAzimuthAndSwapsOrNegatesPitchAndRoll) {
    const int o = SENSOR_TYPE_ORIENTATION;
    const Case cases[] = {
        {o, 1, {300, 10, 20}, {30, 20, 10}, 1},
        {o, 1, {270, 10, 20}, {0, 20, 10}, 1},
        {o, 1, {269, 10, 20}, {359, 20, 10}, 1},
        {o, 1, {0, -5, 7}, {90, 7, -5}, 1},
        {o, 2, {180, 10, 20}, {0, -10, -20}, 1},
        {o, 2, {179, 10, 20}, {359, -10, -20}, 1},
        {o, 2, {0, 0, 0}, {180, -0.0f, -0.0f}, 1},
        {o, 2, {350, -10, -20}, {170, 10, 20}, 1},
        {o, 3, {90, 10, 20}, {360, -20, -10}, 1},
        {o, 3, {91, 10, 20}, {1, -20, -10}, 1},
        {o, 3, {0, 0, 0}, {270, -0.0f, -0.0f}, 1},
        {o, 4, {300, 10, 20}, {300, 10, 20}, 2},
        {o, 0, {300, 10, 20}, {300, 10, 20}, 0},
        {o, 5, {300, 10, 20}, {300, 10, 20}, 0},
        // A NaN azimuth stays NaN; pitch and roll follow their rule.
        {o, 1, {kNaN, 10, 20}, {kNaN, 20, 10}, 1},
        {o, 2, {kNaN, 10, 20}, {kNaN, -10, -20}, 1},
        {o, 3, {kNaN, 10, 20}, {kNaN, -20, -10}, 1},
    };
    for (const Case& c : cases) check(c);
}

TEST(EventRotation, TypesWithoutAxesAndUnknownTypesPassUnchanged) {
    const int types[] = {0, 5, 6, 7, 8, 12, 13, 14, -1, 1000};
    for (int type : types) {
        for (int rotation = 0; rotation <= 5; ++rotation)
            check({type, rotation, {1, 2, 3}, {1, 2, 3}, 0});
    }
}

}  // namespace
