#define LOG_TAG "MediaUtil"

#include "audio/common/SmartID.h"

#include <binder/IPCThreadState.h>
#include <log/log.h>

namespace android {

int enableSmartID(uint32_t* first, uint32_t* second, uint32_t pid) {
    if (static_cast<int32_t>(*first) < 0) return 0;
    if (pid == 0) {
        pid = static_cast<uint32_t>(IPCThreadState::self()->getCallingPid());
        if (pid == 0) ALOGE("Audio track is with create pid 0");
    }
    *second |= pid & 0xffff0000u;
    *first |= 0x80000000u | ((pid & 0xffffu) << 15);
    return 1;
}

}  // namespace android
