// Input event types: motion action codes and the per-pointer coordinate
// record.
#pragma once

#include <stdint.h>
#include <string.h>

#include <array>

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

// The coordinates of one pointer, laid out as on the current platform (136
// bytes): bits says which axes hold a value, and values holds those values
// packed in axis order, so the value of an axis sits at the number of lower
// axes that have one. An axis without a value reads as 0, and setting 0 on
// such an axis stores nothing. clear() empties bits only.
struct PointerCoords {
    enum { MAX_AXES = 30 };

    uint64_t bits __attribute__((aligned(8)));
    std::array<float, MAX_AXES> values;
    bool isResampled;
    uint8_t empty[7];

    void clear() {
        bits = 0;
        isResampled = false;
    }

    bool isEmpty() const { return bits == 0; }

    float getAxisValue(int32_t axis) const {
        if (axis < 0 || axis > 63) return 0;
        const uint64_t bit = uint64_t(1) << axis;
        if ((bits & bit) == 0) return 0;
        return values[slot(bit)];
    }

    status_t setAxisValue(int32_t axis, float value) {
        if (axis < 0 || axis > 63) return NAME_NOT_FOUND;
        const uint64_t bit = uint64_t(1) << axis;
        const unsigned index = slot(bit);
        if ((bits & bit) == 0) {
            if (value == 0) return OK;
            const unsigned count = static_cast<unsigned>(__builtin_popcountll(bits));
            if (count >= MAX_AXES) return NO_MEMORY;
            bits |= bit;
            memmove(&values[index + 1], &values[index], (count - index) * sizeof(float));
        }
        values[index] = value;
        return OK;
    }

    float getX() const { return getAxisValue(AMOTION_EVENT_AXIS_X); }
    float getY() const { return getAxisValue(AMOTION_EVENT_AXIS_Y); }

private:
    // Where the value of the axis with this bit is, or would go.
    unsigned slot(uint64_t bit) const {
        return static_cast<unsigned>(__builtin_popcountll(bits & (bit - 1)));
    }
};

static_assert(sizeof(PointerCoords) == 136, "PointerCoords is 136 bytes, as on the platform");

}  // namespace android
