#include "dualinstance/InstancePath.h"

#include <string.h>

namespace {

constexpr char kComponent[] = "/.1";  // the separator and the instance folder
constexpr size_t kComponentLength = sizeof(kComponent) - 1;
constexpr char kLib[] = "/lib";
constexpr size_t kLibLength = sizeof(kLib) - 1;

}  // namespace

extern "C" int isDualInstancePkgPath(const char* component) {
    return component != nullptr && strcmp(component, ".1") == 0 ? 1 : 0;
}

extern "C" void redirect2DualInstancePath(char* path, int mode) {
    if (path == nullptr) return;
    const size_t length = strlen(path);
    switch (mode) {
        case 0:
            memcpy(path + length, kComponent, kComponentLength + 1);
            break;
        case 1: {
            char* slash = strrchr(path, '/');
            if (slash == nullptr) return;
            // The last component, its '/' and the terminator move right to
            // make room for "/.1" where the '/' stood.
            memmove(slash + kComponentLength, slash,
                    length - static_cast<size_t>(slash - path) + 1);
            memcpy(slash, kComponent, kComponentLength);
            break;
        }
        case 2:
            if (length <= kLibLength || strcmp(path + length - kLibLength, kLib) != 0) return;
            memcpy(path + length - kLibLength, "/.1/lib", kComponentLength + kLibLength + 1);
            break;
        default:
            break;
    }
}
