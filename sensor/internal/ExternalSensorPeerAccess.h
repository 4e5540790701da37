// How tests and fuzz targets feed records to the sensor device without its
// socket: they hand it one end of a socket pair as if a peer had connected
// and been admitted. Hosts never see this; the library does not export it.
#pragma once

#include "sensor/ExternalSensorEventPollingDevice.h"

namespace android {

class ExternalSensorPeerAccess {
public:
    // Gives device fd, a connected stream socket, as its peer; an earlier
    // peer is closed and its unread bytes dropped.
    static void adoptPeer(ExternalSensorEventPollingDevice& device, int fd);
};

}  // namespace android
