#include "sensor/EventRotation.h"

namespace {

typedef int (*Transform)(sensors_event_t* event, int rotation);

int rotateVector(sensors_event_t* event, int rotation) {
    float* data = event->data;
    const float x = data[0];
    const float y = data[1];
    switch (rotation) {
        case 1:
            data[0] = -y;
            data[1] = x;
            return 1;
        case 2:
            data[0] = -x;
            data[1] = -y;
            return 1;
        case 3:
            data[0] = y;
            data[1] = -x;
            return 1;
        case 4:
            return 2;
        default:
            return 0;
    }
}

int rotateOrientation(sensors_event_t* event, int rotation) {
    float* data = event->data;
    const float azimuth = data[0];
    const float pitch = data[1];
    const float roll = data[2];
    // Each comparison is false for NaN, which so takes the second form.
    switch (rotation) {
        case 1:
            data[0] = azimuth < 270 ? azimuth + 90 : azimuth - 270;
            data[1] = roll;
            data[2] = pitch;
            return 1;
        case 2:
            // Pitch and roll both change sign, as the vector types' half
            // turn negates both components.
            data[0] = azimuth >= 180 ? azimuth - 180 : azimuth + 180;
            data[1] = -pitch;
            data[2] = -roll;
            return 1;
        case 3:
            data[0] = azimuth > 90 ? azimuth - 90 : azimuth + 270;
            data[1] = -roll;
            data[2] = -pitch;
            return 1;
        case 4:
            return 2;
        default:
            return 0;
    }
}

// By sensor type; index 0 and the types without axes have none.
constexpr Transform kTransforms[14] = {
    nullptr,            // 0
    rotateVector,       // 1 accelerometer
    rotateVector,       // 2 magnetic field
    rotateOrientation,  // 3 orientation
    rotateVector,       // 4 gyroscope
    nullptr,            // 5 light
    nullptr,            // 6 pressure
    nullptr,            // 7 temperature
    nullptr,            // 8 proximity
    rotateVector,       // 9 gravity
    rotateVector,       // 10 linear acceleration
    rotateVector,       // 11 rotation vector
    nullptr,            // 12 relative humidity
    nullptr,            // 13 ambient temperature
};

}  // namespace

extern "C" int processEventBeforeSend(sensors_event_t* event, int rotation) {
    const int type = event->type;
    if (type < 1 || type > 13) return 0;
    Transform transform = kTransforms[type];
    return transform == nullptr ? 0 : transform(event, rotation);
}
