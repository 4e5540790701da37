#include "audio/mixer/internal/MixerState.h"

#include <string.h>

#include <utility>

namespace android {

const SmartMessage& MixerState::read(const String8& text, SmartMessage* scratch) {
    const size_t length = text.length();
    // Comparing the bytes costs less than a scan, and equal bytes scan the
    // same; the empty kept text scans to nothing, as a fresh scan does.
    if (length == mText.size() && memcmp(mText.data(), text.c_str(), length) == 0) {
        return mMessage;
    }
    if (length > kKeptTextBytes) {
        scratch->read(text.c_str());
        return *scratch;
    }
    mText.assign(text.c_str(), length);
    mMessage.read(mText.c_str());
    return mMessage;
}

MixerState::Records::node_type MixerState::takeSpareRecord() { return std::move(mSpare); }

void MixerState::keepSpareRecord(Records::node_type&& node) {
    if (mSpare.empty() && !node.empty()) {
        mSpare = std::move(node);
    }
}

std::vector<int32_t>& MixerState::ids() {
    mIds.clear();
    return mIds;
}

void MixerState::doneWithIds() {
    if (mIds.capacity() > kKeptIds) std::vector<int32_t>().swap(mIds);
}

}  // namespace android
