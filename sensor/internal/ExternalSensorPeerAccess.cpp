#include "sensor/internal/ExternalSensorPeerAccess.h"

namespace android {

void ExternalSensorPeerAccess::adoptPeer(ExternalSensorEventPollingDevice& device, int fd) {
    device.adoptPeer(fd);
}

}  // namespace android
