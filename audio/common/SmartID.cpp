#define LOG_TAG "MediaUtil"

#include "audio/common/SmartID.h"

#include <binder/IPCThreadState.h>
#include <log/log.h>

#include "audio/common/internal/SmartIdLayout.h"

namespace android {

int enableSmartID(uint32_t* first, uint32_t* second, uint32_t pid) {
    if (smartIdTagged(*first)) return 0;
    if (pid == 0) {
        pid = static_cast<uint32_t>(IPCThreadState::self()->getCallingPid());
        if (pid == 0) ALOGE("Audio track is with create pid 0");
    }
    tagSmartID(first, second, pid);
    return 1;
}

}  // namespace android
