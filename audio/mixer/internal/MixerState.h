// The mixer object's private working state, behind the one pointer its
// class keeps for it: the pid index, the last message text it read with
// what was found in it, and buffers reused from one message to the next,
// so that the calls of one mixer cycle read a message once and allocate
// nothing for it.
//
//   SmartMessage scratch;
//   const SmartMessage& m = state.read(text, &scratch);  // parsed once
//   state.read(text, &scratch);    // the same bytes: the same parse, reused
//
// Not thread-safe: AudioFlingerUtil uses it with its lock held.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include <utils/RefBase.h>
#include <utils/String8.h>
#include <utils/StrongPointer.h>

#include "audio/common/internal/IdMoves.h"
#include "audio/mixer/internal/PidIndex.h"
#include "audio/mixer/internal/SmartMessage.h"

namespace android {

class MixerState {
public:
    // The mixer's thread records by thread key (the state only keeps a
    // spare node of them).
    using Records = std::map<int32_t, sp<RefBase>>;

    MixerState() = default;
    MixerState(const MixerState&) = delete;
    MixerState& operator=(const MixerState&) = delete;

    PidIndex& index() { return mIndex; }
    const PidIndex& index() const { return mIndex; }

    // What a scan of text finds. The same bytes as the last text read give
    // the last scan again without a new one; a text longer than
    // kKeptTextBytes is scanned into *scratch and not kept. The result
    // points into a copy of text or into text itself, and holds until the
    // next call.
    const SmartMessage& read(const String8& text, SmartMessage* scratch);

    // A record's map node left by an ended thread, for the next thread that
    // needs one (empty when there is none).
    Records::node_type takeSpareRecord();
    // Keeps node for reuse when there is no spare yet; otherwise lets it go.
    void keepSpareRecord(Records::node_type&& node);

    // The ids of message's "smartpids" value [begin, end) as readIds reads
    // them with the bound max, appended to the empty list; what readIds
    // returns. For the kept message the ids read once serve every later
    // call that allows as many.
    bool readPids(const SmartMessage& message, const char* begin, const char* end, size_t max,
                  std::vector<int32_t>& list);
    // The ids an earlier readPids read from message, all of them; null
    // when there are none kept for it.
    const std::vector<int32_t>* keptPids(const SmartMessage& message) const {
        return &message == &mMessage && mPidsRead ? &mPids : nullptr;
    }

    // A stack record left by a removed stack, for the next stack made
    // (null when there is none); the mixer empties it before its use.
    sp<RefBase> takeSpareStack();
    // Keeps stack for reuse when there is no spare yet.
    void keepSpareStack(const sp<RefBase>& stack);

    // A list for the ids of one message, empty, and the move's tables; the
    // storage of a long list is released by doneWithIds() so that one long
    // list does not stay held.
    std::vector<int32_t>& ids();
    IdMove& move() { return mMove; }
    void doneWithIds();

    // Texts up to this size are kept for reuse, longer ones are not.
    static constexpr size_t kKeptTextBytes = 64 * 1024;
    // Lists and records of up to this many ids keep their storage.
    static constexpr size_t kKeptIds = 4096;

private:
    PidIndex mIndex;
    std::string mText;
    SmartMessage mMessage;  // the scan of mText
    // The ids of mText's "smartpids", all of them, when mPidsRead.
    std::vector<int32_t> mPids;
    bool mPidsRead = false;
    Records::node_type mSpare;
    sp<RefBase> mSpareStack;
    std::vector<int32_t> mIds;
    IdMove mMove;
};

}  // namespace android
