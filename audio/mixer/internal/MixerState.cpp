/*
 * Keeps the scan of the last short message with its ids, and passes spare records and buffers from
 * one use to the next. read() replaces text and scan as a pair; readPids() recognises that scan by
 * address before reusing ids.
 */
#include "audio/mixer/internal/MixerState.h"

#include <string.h>

#include <utility>

#include "audio/common/internal/IdMoves.h"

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
    // The kept ids belong to the text just replaced; left marked as read, they would be served for
    // the new message.
    mPidsRead = false;
    mMessage.read(mText.c_str());
    return mMessage;
}

bool MixerState::readPids(const SmartMessage& message, const char* begin, const char* end,
                          size_t max, std::vector<int32_t>& list) {
    const bool kept = &message == &mMessage;
    // A kept list longer than max is not served: with 10 ids kept and max 5, readIds() runs again
    // with the bound.
    if (kept && mPidsRead && mPids.size() <= max) {
        list = mPids;
        return true;
    }
    const bool fits = readIds(begin, end, list, max);
    if (kept && fits && list.size() <= kKeptIds) {
        mPids = list;
        mPidsRead = true;
    }
    return fits;
}

MixerState::Records::node_type MixerState::takeSpareRecord() { return std::move(mSpare); }

void MixerState::keepSpareRecord(Records::node_type&& node) {
    if (mSpare.empty() && !node.empty()) {
        mSpare = std::move(node);
    }
}

sp<RefBase> MixerState::takeSpareStack() {
    sp<RefBase> stack = mSpareStack;
    mSpareStack.clear();
    return stack;
}

void MixerState::keepSpareStack(const sp<RefBase>& stack) {
    if (mSpareStack == nullptr) mSpareStack = stack;
}

std::vector<int32_t>& MixerState::ids() {
    mIds.clear();
    return mIds;
}

void MixerState::doneWithIds() {
    // Swapping with an empty vector frees the storage, which clear() would keep.
    if (mIds.capacity() > kKeptIds) std::vector<int32_t>().swap(mIds);
    mMove.releaseBeyond(kKeptIds);
}

}  // namespace android
