#include "dualinstance/internal/CloneProfile.h"

#include <string.h>

namespace android {

CloneProfile::CloneProfile(WhiteListItem* const* items, int length)
    : mItems(items), mLength(items != nullptr && length > 0 ? length : 0) {}

bool CloneProfile::holds(const char* key, const char* value) const {
    for (int i = 0; i < mLength; ++i) {
        if (strcmp(mItems[i]->key, key) == 0 && strcmp(mItems[i]->value, value) == 0) return true;
    }
    return false;
}

void CloneProfile::collect(const char* key, android::Vector<char*>& values) const {
    for (int i = 0; i < mLength; ++i) {
        if (strcmp(mItems[i]->key, key) == 0) values.add(mItems[i]->value);
    }
}

}  // namespace android
