// Turns a sensor event to match the display's rotation before the host
// delivers it.
//
// Rotation values: 1, 2 and 3 are a quarter, half and three-quarter turn;
// 4 means no turn. Only axis-bound types are turned:
//   - vector types (accelerometer, magnetic field, gyroscope, gravity,
//     linear acceleration, rotation vector): with x = data[0], y = data[1],
//       1: (-y, x)   2: (-x, -y)   3: (y, -x)        data[2] unchanged;
//   - orientation, with azimuth a, pitch p, roll r in data[0..2] (degrees):
//       1: (a < 270 ? a + 90 : a - 270,   r,  p)
//       2: (a >= 180 ? a - 180 : a + 180, -p, -r)
//       3: (a > 90 ? a - 90 : a + 270,   -r, -p)
//     A NaN azimuth takes the second form in each row. Negation flips the
//     sign bit, so 0 becomes -0.
//
// Returns 1 when the event was turned, 2 for rotation 4 on a type that can
// be turned (the event is left as it is), and 0 when nothing applies: a
// type outside 1..13, a type with no axes (light, pressure, ...), or a
// rotation outside 1..4.
//
//   event.type = SENSOR_TYPE_ACCELEROMETER; data = {1, 2, 9.8}
//   processEventBeforeSend(&event, 1)  -> 1, data = {-2, 1, 9.8}
#pragma once

#include <hardware/sensors.h>

#include "nbfunc_export.h"

extern "C" {

NBFUNC_EXPORT int processEventBeforeSend(sensors_event_t* event, int rotation);
}
