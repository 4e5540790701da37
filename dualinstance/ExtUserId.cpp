#include "dualinstance/ExtUserId.h"

#include <stdint.h>

namespace {

bool isExtendedType(int type) { return type == 1 || type == 2 || type == 4; }

}  // namespace

int buildExtUserId(int realUserId, int type) {
    if (!isExtendedType(type)) type = 1;
    // 32-bit wrapping arithmetic, as on the device, instead of undefined
    // overflow for real ids outside the range that has extended ids.
    return static_cast<int32_t>(static_cast<uint32_t>(realUserId) * 10u +
                                static_cast<uint32_t>(type));
}

int getTypeOfUser(int id) { return id % 10; }

int isOrigUserId(int id) { return isExtendedType(getTypeOfUser(id)) ? 0 : 1; }

int getExtUserId(int id, int instance) {
    const int type = instance == 0 ? 2 : (instance > 0 ? 4 : 1);
    return buildExtUserId(getRealUserId(id), type);
}

extern "C" int getRealUserId(int id) { return isOrigUserId(id) ? id : id / 10; }

extern "C" int getInstanceId(int id) {
    switch (getTypeOfUser(id)) {
        case 2:
            return 0;
        case 4:
            return 1;
        default:
            return -1;
    }
}
