#include "sensor/ExternalSensorInterface.h"

// Defined here, out of line, so the class's vtable and type information
// live in the library and a host's own implementation can refer to them.
ExternalSensorInterface::~ExternalSensorInterface() = default;
