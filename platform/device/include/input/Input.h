// Input event types: motion action codes and the per-pointer coordinate
// record.
#pragma once

#include <stdint.h>
#include <string.h>

#include <utils/Errors.h>

enum {
    AMOTION_EVENT_ACTION_DOWN = 0,
    AMOTION_EVENT_ACTION_UP = 1,
    AMOTION_EVENT_ACTION_MOVE = 2,
    AMOTION_EVENT_ACTION_CANCEL = 3,
    AMOTION_EVENT_ACTION_OUTSIDE = 4,
    AMOTION_EVENT_ACTION_POINTER_DOWN = 5,
    AMOTION_EVENT_ACTION_POINTER_UP = 6,
};

enum {
    AMOTION_EVENT_AXIS_X = 0,
    AMOTION_EVENT_AXIS_Y = 1,
    AMOTION_EVENT_AXIS_PRESSURE = 2,
    AMOTION_EVENT_AXIS_SIZE = 3,
};

namespace android {

// The coordinates of one pointer: a value per axis, 0 for an axis without
// one. Whether an axis has a value is its bit in bits, whatever values holds
// (clear() empties bits only).
struct PointerCoords {
    enum { MAX_AXES = 30 };

    uint64_t bits;           // bit n set when axis n holds a value
    float values[MAX_AXES];  // indexed by axis; meaningful where bits has its bit

    void clear() { bits = 0; }

    float getAxisValue(int32_t axis) const {
        if (axis < 0 || axis >= MAX_AXES || !(bits & (uint64_t(1) << axis))) return 0;
        return values[axis];
    }

    status_t setAxisValue(int32_t axis, float value) {
        if (axis < 0 || axis >= MAX_AXES) return NO_MEMORY;
        bits |= uint64_t(1) << axis;
        values[axis] = value;
        return OK;
    }

    float getX() const { return getAxisValue(AMOTION_EVENT_AXIS_X); }
    float getY() const { return getAxisValue(AMOTION_EVENT_AXIS_Y); }
};

}  // namespace android
