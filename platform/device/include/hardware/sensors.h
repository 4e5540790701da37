// The sensor hardware interface's event record: 104 bytes, the same layout
// on every ABI the platform runs on, as it also travels over sockets.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    SENSOR_TYPE_ACCELEROMETER = 1,
    SENSOR_TYPE_MAGNETIC_FIELD = 2,
    SENSOR_TYPE_ORIENTATION = 3,
    SENSOR_TYPE_GYROSCOPE = 4,
    SENSOR_TYPE_LIGHT = 5,
    SENSOR_TYPE_PRESSURE = 6,
    SENSOR_TYPE_TEMPERATURE = 7,
    SENSOR_TYPE_PROXIMITY = 8,
    SENSOR_TYPE_GRAVITY = 9,
    SENSOR_TYPE_LINEAR_ACCELERATION = 10,
    SENSOR_TYPE_ROTATION_VECTOR = 11,
    SENSOR_TYPE_RELATIVE_HUMIDITY = 12,
    SENSOR_TYPE_AMBIENT_TEMPERATURE = 13,
};

typedef struct sensors_event_t {
    int32_t version;  // sizeof(sensors_event_t)
    int32_t sensor;   // sensor handle
    int32_t type;     // sensor type
    int32_t reserved0;
    int64_t timestamp;  // nanoseconds
    union {
        float data[16];
        union {
            uint64_t data[8];
            uint64_t step_counter;
        } u64;
    };
    uint32_t flags;
    uint32_t reserved1[3];
} sensors_event_t;

#ifdef __cplusplus
static_assert(sizeof(sensors_event_t) == 104, "sensors_event_t is 104 bytes");
static_assert(offsetof(sensors_event_t, version) == 0, "version at 0");
static_assert(offsetof(sensors_event_t, sensor) == 4, "sensor at 4");
static_assert(offsetof(sensors_event_t, type) == 8, "type at 8");
static_assert(offsetof(sensors_event_t, reserved0) == 12, "reserved0 at 12");
static_assert(offsetof(sensors_event_t, timestamp) == 16, "timestamp at 16");
static_assert(offsetof(sensors_event_t, data) == 24, "data at 24");
static_assert(offsetof(sensors_event_t, flags) == 88, "flags at 88");
static_assert(offsetof(sensors_event_t, reserved1) == 92, "reserved1 at 92");
#endif
