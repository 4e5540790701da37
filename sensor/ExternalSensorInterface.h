// What the sensor host drives: a source of sensor events with per-sensor
// switches and periods. The library's implementation is the process-wide
// device returned by getExternalSensorDevice(); a host may also implement
// the interface itself.
//
// The virtual functions keep this order, as hosts call them by slot: the
// destructor (two slots), activate, setDelay, poll.
#pragma once

#include <stdint.h>

#include <hardware/sensors.h>

#include "nbfunc_export.h"

class NBFUNC_EXPORT ExternalSensorInterface {
public:
    virtual ~ExternalSensorInterface();

    // Switches the sensor of `type` on (enabled non-zero) or off.
    virtual void activate(int id, int handle, int type, int enabled) = 0;
    // Sets the shortest time between two delivered events of `type`.
    virtual void setDelay(int id, int unused, int type, int64_t periodNs) = 0;
    // Blocks until it writes one event to *event; returns the number of
    // events written.
    virtual int poll(sensors_event_t* event, int count, int& sensorOut) = 0;
};

extern "C" {

// The library's device, made on the first call; never destroyed.
NBFUNC_EXPORT ExternalSensorInterface* getExternalSensorDevice();
}
