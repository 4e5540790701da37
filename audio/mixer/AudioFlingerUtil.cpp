#define LOG_TAG "AudioFlingerUtil"

#include "audio/mixer/AudioFlingerUtil.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <log/log.h>
#include <utils/Errors.h>

#include "audio/common/internal/DumpLines.h"
#include "audio/common/internal/IdMoves.h"
#include "audio/common/internal/RegistryBounds.h"
#include "audio/common/internal/SmartIdLayout.h"
#include "audio/mixer/internal/MixerState.h"
#include "audio/mixer/internal/PidIndex.h"
#include "audio/mixer/internal/SmartMessage.h"
#include "internal/LogEscape.h"
#include "internal/StrongPointers.h"
#include "internal/WriteFully.h"

namespace android {

// Holds the object's mutex for the lifetime of the guard. The analysis
// takes the attributes on trust here: the POSIX calls carry none.
class NBFUNC_THREAD_ANNOTATION(scoped_lockable) AudioFlingerUtil::LockGuard {
public:
    explicit LockGuard(Mutex* mutex) NBFUNC_THREAD_ANNOTATION(acquire_capability(mutex))
        NBFUNC_THREAD_ANNOTATION(no_thread_safety_analysis)
        : mMutex(mutex) {
        pthread_mutex_lock(&mMutex->raw);
    }
    ~LockGuard() NBFUNC_THREAD_ANNOTATION(release_capability())
        NBFUNC_THREAD_ANNOTATION(no_thread_safety_analysis) {
        pthread_mutex_unlock(&mMutex->raw);
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Mutex* mMutex;
};

namespace {

// A string past the bound is not read: its size is all the line says of it.
bool tooLong(const String8& text, const char* what) {
    if (text.length() <= kMaxMessageBytes) return false;
    ALOGW("%s refused: %zu bytes, more than %zu", what, text.length(), kMaxMessageBytes);
    return true;
}

// Whether ids[0..count) holds id. Four ids at a time are compared in one
// vector compare (integer compares are exact on every target), sixteen
// with one test of whether any matched; the rest one by one.
typedef uint32_t IdLanes __attribute__((vector_size(16)));
typedef int32_t IdMatches __attribute__((vector_size(16)));

inline IdLanes loadIds(const uint32_t* ids) {
    IdLanes lanes;
    memcpy(&lanes, ids, sizeof(lanes));
    return lanes;
}

inline bool anyMatch(IdMatches matches) {
    uint64_t halves[2];
    memcpy(halves, &matches, sizeof(halves));
    return (halves[0] | halves[1]) != 0;
}

bool holdsId(const uint32_t* ids, size_t count, uint32_t id) {
    const IdLanes wanted = {id, id, id, id};
    size_t i = 0;
    for (; count - i >= 16; i += 16) {
        IdMatches matches = (loadIds(ids + i) == wanted) | (loadIds(ids + i + 4) == wanted) |
                            (loadIds(ids + i + 8) == wanted) | (loadIds(ids + i + 12) == wanted);
        if (anyMatch(matches)) return true;
    }
    for (; count - i >= 4; i += 4) {
        if (anyMatch(loadIds(ids + i) == wanted)) return true;
    }
    for (; i < count; ++i) {
        if (ids[i] == id) return true;
    }
    return false;
}

// The state's id list and move tables for the length of one call, released
// there if they grew large.
class IdsInUse {
public:
    explicit IdsInUse(MixerState& state) : mState(state), mList(state.ids()), mMove(state.move()) {}
    ~IdsInUse() { mState.doneWithIds(); }
    IdsInUse(const IdsInUse&) = delete;
    IdsInUse& operator=(const IdsInUse&) = delete;

    std::vector<int32_t>& list() { return mList; }
    IdMove& move() { return mMove; }

private:
    MixerState& mState;
    std::vector<int32_t>& mList;
    IdMove& mMove;
};

// Makes ids hold exactly from[0..count), growing or shrinking it in place
// so that storage it already has is used again.
void setIds(Vector<uint32_t>& ids, const uint32_t* from, size_t count) {
    const size_t held = ids.size();
    if (held > count) {
        ids.removeItemsAt(count, held - count);
    } else if (held < count) {
        ids.insertAt(held, count - held);
    }
    if (count > 0) memcpy(ids.editArray(), from, count * sizeof(uint32_t));
}

}  // namespace

AudioFlingerUtil::DisplayInfoDesc::~DisplayInfoDesc() = default;
AudioFlingerUtil::StackInfoDesc::~StackInfoDesc() = default;
AudioFlingerUtil::SmartAudioParametersDesc::~SmartAudioParametersDesc() = default;

AudioFlingerUtil::AudioFlingerUtil() : state(new MixerState()) {
    pthread_mutex_init(&lock.raw, nullptr);
}

void AudioFlingerUtil::forgetStack(const StackInfoDesc& stack) {
    const size_t size = stack.ids.size();
    const uint32_t* ids = stack.ids.array();
    for (size_t i = 0; i < size; ++i) state->index().removeAll(ids[i], &stack);
    idCount -= size;
}

void AudioFlingerUtil::forgetStacks(const DisplayInfoDesc& display) {
    for (size_t i = 0; i < display.stacks.size(); ++i) forgetStack(*display.stacks.valueAt(i));
}

AudioFlingerUtil::~AudioFlingerUtil() {
    threadParameters.clear();
    displays.clear();
    pthread_mutex_destroy(&lock.raw);
}

AudioFlingerUtil::DisplayInfoDesc* AudioFlingerUtil::findDisplay(uint32_t display) const {
    ssize_t at = displays.indexOfKey(display);
    return at < 0 ? nullptr : displays.valueAt(static_cast<size_t>(at)).get();
}

AudioFlingerUtil::StackInfoDesc* AudioFlingerUtil::findStack(uint32_t display,
                                                             uint32_t stack) const {
    const DisplayInfoDesc* info = findDisplay(display);
    if (info == nullptr) return nullptr;
    ssize_t at = info->stacks.indexOfKey(stack);
    return at < 0 ? nullptr : info->stacks.valueAt(static_cast<size_t>(at)).get();
}

sp<AudioFlingerUtil::StackInfoDesc> AudioFlingerUtil::newStack() {
    const sp<RefBase> spare = state->takeSpareStack();
    if (spare == nullptr) return makeStrong<StackInfoDesc>();
    sp<StackInfoDesc> stack = strongFromRaw(static_cast<StackInfoDesc*>(spare.get()));
    stack->ids.clear();
    stack->muted = false;
    return stack;
}

AudioFlingerUtil::SmartAudioParametersDesc* AudioFlingerUtil::findRecord(int thread) const {
    auto it = threadParameters.find(static_cast<int32_t>(thread));
    return it == threadParameters.end() ? nullptr
                                        : static_cast<SmartAudioParametersDesc*>(it->second.get());
}

int AudioFlingerUtil::setParameters(const String8& keyValuePairs) {
    if (tooLong(keyValuePairs, "parameters")) return 0;
    LockGuard guard(&lock);
    // One scan of the text finds every key the steps read, or none when
    // the thread's record was just made from the same text.
    SmartMessage scratch;
    const SmartMessage& message = state->read(keyValuePairs, &scratch);

    int32_t audio = 0;
    int32_t display = 0;
    int32_t muteScreen = 0;
    int32_t mute = 0;
    message.getInt(SmartMessage::kAudio, &audio);
    message.getInt(SmartMessage::kDisplay, &display);
    message.getInt(SmartMessage::kMuteScreen, &muteScreen);
    if (message.getInt(SmartMessage::kMute, &mute)) {
        StackInfoDesc* stack =
            findStack(static_cast<uint32_t>(display), static_cast<uint32_t>(muteScreen));
        if (stack != nullptr) stack->muted = mute > 0;
    }

    int32_t createScreen = 0;
    if (message.getInt(SmartMessage::kCreateScreen, &createScreen)) {
        uint32_t key = static_cast<uint32_t>(display);
        DisplayInfoDesc* info = findDisplay(key);
        if (info == nullptr && displays.size() >= kMaxDisplays) {
            ALOGW("display %d refused: %zu displays are registered, the most kept", display,
                  displays.size());
        } else {
            if (info == nullptr) {
                sp<DisplayInfoDesc> made = makeStrong<DisplayInfoDesc>();
                displays.add(key, made);
                info = made.get();
            }
            // Stack -1 registers the display alone.
            uint32_t stackKey = static_cast<uint32_t>(createScreen);
            if (createScreen != -1 && info->stacks.indexOfKey(stackKey) < 0) {
                if (info->stacks.size() >= kMaxStacksPerDisplay) {
                    ALOGW(
                        "stack %d of display %d refused: the display has %zu stacks, the most "
                        "kept",
                        createScreen, display, info->stacks.size());
                } else {
                    info->stacks.add(stackKey, newStack());
                }
            }
        }
    }

    int32_t removeScreen = 0;
    if (message.getInt(SmartMessage::kRemoveScreen, &removeScreen)) {
        if (display < 0) {
            // Every display is gone, and with it whatever the threads had pending.
            displays.clear();
            threadParameters.clear();
            idCount = 0;
            state->index().clear();
        } else {
            DisplayInfoDesc* info = findDisplay(static_cast<uint32_t>(display));
            if (info != nullptr) {
                if (removeScreen == -1) {
                    forgetStacks(*info);
                    displays.removeItem(static_cast<uint32_t>(display));
                } else {
                    const ssize_t at = info->stacks.indexOfKey(static_cast<uint32_t>(removeScreen));
                    if (at >= 0) {
                        const sp<StackInfoDesc>& stack =
                            info->stacks.valueAt(static_cast<size_t>(at));
                        forgetStack(*stack);
                        // A stack of few ids serves as the next one made.
                        if (stack->ids.size() <= MixerState::kKeptIds) state->keepSpareStack(stack);
                        info->stacks.removeItemsAt(static_cast<size_t>(at));
                    }
                }
            }
        }
    }

    int32_t srcDisplay = 0;
    int32_t dstDisplay = 0;
    int32_t srcStack = 0;
    int32_t dstStack = 0;
    message.getInt(SmartMessage::kSrcDisplay, &srcDisplay);
    message.getInt(SmartMessage::kDstDisplay, &dstDisplay);
    message.getInt(SmartMessage::kSrc, &srcStack);
    message.getInt(SmartMessage::kDst, &dstStack);
    const char* pidsBegin = nullptr;
    const char* pidsEnd = nullptr;
    if (message.get(SmartMessage::kPids, &pidsBegin, &pidsEnd)) {
        moveIds(message, srcDisplay, dstDisplay, srcStack, dstStack, pidsBegin, pidsEnd);
    }

    return audio > 0 ? 1 : 0;
}

void AudioFlingerUtil::moveIds(const SmartMessage& message, int32_t srcDisplay, int32_t dstDisplay,
                               int32_t srcStack, int32_t dstStack, const char* pidsBegin,
                               const char* pidsEnd) {
    IdsInUse inUse(*state);
    std::vector<int32_t>& list = inUse.list();
    if (!state->readPids(message, pidsBegin, pidsEnd, kMaxIdsPerMessage, list)) {
        ALOGW("display change refused: more than %zu ids in one message", kMaxIdsPerMessage);
        return;
    }
    IdMove& move = inUse.move();
    move.setList(list.data(), list.size());

    // The ids leave the source: one stack, or with source -1 every stack of
    // the source display but the destination's key. Only the stacks that
    // the index finds holding a listed id are touched; each of them loses
    // every entry of those ids, so their index entries go at once.
    DisplayInfoDesc* source = findDisplay(static_cast<uint32_t>(srcDisplay));
    const StackInfoDesc* only = nullptr;
    if (source != nullptr && srcStack != -1) {
        only = findStack(static_cast<uint32_t>(srcDisplay), static_cast<uint32_t>(srcStack));
        if (only == nullptr) source = nullptr;
    }
    if (source != nullptr && !list.empty() && !(srcStack == -1 && dstStack == -1)) {
        const uint32_t sourceKey = static_cast<uint32_t>(srcDisplay);
        const uint32_t spared = static_cast<uint32_t>(dstStack);
        // At most the display's stacks, each once: on the stack, no
        // allocation per move.
        StackInfoDesc* touched[kMaxStacksPerDisplay];
        size_t touchedCount = 0;
        auto take = [&](const RefBase* stack, uint32_t display, uint32_t key) {
            return display == sourceKey && (only != nullptr ? stack == only : key != spared);
        };
        auto gone = [&](RefBase* holder) {
            auto* stack = static_cast<StackInfoDesc*>(holder);
            if (touchedCount > 0 && touched[touchedCount - 1] == stack) return;
            if (std::find(touched, touched + touchedCount, stack) != touched + touchedCount) return;
            if (touchedCount < kMaxStacksPerDisplay) touched[touchedCount++] = stack;
        };
        constexpr size_t kAhead = 8;  // slots fetched ahead of their use
        for (size_t i = 0; i < list.size(); ++i) {
            if (i + kAhead < list.size())
                state->index().prefetch(static_cast<uint32_t>(list[i + kAhead]));
            state->index().takeHolders(static_cast<uint32_t>(list[i]), take, gone);
        }
        for (size_t i = 0; i < touchedCount; ++i) idCount -= takeOutListed(touched[i]->ids, move);
    }

    // Ids the destination already holds do not join it again.
    DisplayInfoDesc* target = findDisplay(static_cast<uint32_t>(dstDisplay));
    StackInfoDesc* destination = nullptr;
    if (target != nullptr && dstStack != -1) {
        ssize_t at = target->stacks.indexOfKey(static_cast<uint32_t>(dstStack));
        if (at >= 0) destination = target->stacks.valueAt(static_cast<size_t>(at)).get();
    }
    if (destination != nullptr) {
        // A destination not much larger than the list is counted in one
        // pass over its ids; a larger one through the index, one look-up
        // per listed id.
        const size_t held = destination->ids.size();
        if (held <= 4 * list.size()) {
            list.resize(move.dropHeld(list.data(), list.size(), destination->ids.array(), held));
        } else {
            // Taken here, with the lock held: the analysis cannot see that
            // the look-up runs within this call.
            const PidIndex* const byId = &state->index();
            list.resize(move.dropHeldCounted(list.data(), list.size(), [&](uint32_t id) {
                return byId->count(id, destination);
            }));
        }
    }

    if (list.size() == 1 && list[0] == -1) {
        // The clear form: the destination stack goes, or with source and
        // destination -1 on one display every stack of that display.
        if (dstStack >= 0 && destination != nullptr) {
            forgetStack(*destination);
            target->stacks.removeItem(static_cast<uint32_t>(dstStack));
        } else if (srcDisplay == dstDisplay && srcStack == -1 && dstStack == -1 &&
                   target != nullptr) {
            forgetStacks(*target);
            target->stacks.clear();
        }
    } else if (dstStack >= 0 && destination != nullptr) {
        const size_t before = destination->ids.size();
        const size_t added =
            appendAboveZero(destination->ids, list.data(), list.size(), kMaxIds - idCount);
        if (added > kMaxIds - idCount) {
            ALOGW("display change refused: %zu more ids would make more than %zu in the registry",
                  added, kMaxIds);
            return;
        }
        if (added == 0) return;
        idCount += added;
        const uint32_t displayKey = static_cast<uint32_t>(dstDisplay);
        const uint32_t stackKey = static_cast<uint32_t>(dstStack);
        state->index().addEach(destination->ids.array() + before, added, displayKey, stackKey,
                               destination);
    }
}

int AudioFlingerUtil::isSmartAudioParameters(const String8& keyValuePairs) {
    // The string comes from any app that may change audio settings and has
    // no size bound here: its control bytes are escaped, so that it cannot
    // forge a line of its own, and the line is written before the lock, as
    // is the scan of a text too long for the state to keep, so that what
    // waits on the lock is bounded whatever the text.
    ALOGE("is smat audio parater: %s", escapeForLog(keyValuePairs.c_str()).c_str());
    SmartMessage scratch;
    const bool kept = keyValuePairs.length() <= MixerState::kKeptTextBytes;
    if (!kept) scratch.read(keyValuePairs.c_str());
    LockGuard guard(&lock);
    const SmartMessage& message = kept ? state->read(keyValuePairs, &scratch) : scratch;
    int32_t audio = 0;
    if (message.getInt(SmartMessage::kAudio, &audio) && audio > 0) {
        ALOGI("Do NOT wait for parameter handling");
        return 1;
    }
    return 0;
}

int AudioFlingerUtil::prepareThreadSetParameters(int thread, const String8& keyValuePairs) {
    if (tooLong(keyValuePairs, "thread parameters")) return 0;
    LockGuard guard(&lock);
    SmartMessage scratch;
    const SmartMessage& message = state->read(keyValuePairs, &scratch);
    int32_t audio = 0;
    if (!message.getInt(SmartMessage::kAudio, &audio) || audio <= 0) return 0;

    // The thread's earlier record is written over; a new thread takes the
    // record an ended thread left, or a new one.
    const int32_t key = static_cast<int32_t>(thread);
    auto at = threadParameters.find(key);
    if (at == threadParameters.end()) {
        MixerState::Records::node_type spare = state->takeSpareRecord();
        if (spare.empty()) {
            at = threadParameters.emplace(key, makeStrong<SmartAudioParametersDesc>()).first;
        } else {
            spare.key() = key;
            at = threadParameters.insert(std::move(spare)).position;
        }
    }
    auto* record = static_cast<SmartAudioParametersDesc*>(at->second.get());
    record->output = 0;
    record->stream = 0;
    record->mute = 0;

    IdsInUse inUse(*state);
    const std::vector<int32_t>* ids = state->keptPids(message);
    const char* pidsBegin = nullptr;
    const char* pidsEnd = nullptr;
    if (ids == nullptr) {
        ids = &inUse.list();
        if (message.get(SmartMessage::kPids, &pidsBegin, &pidsEnd)) {
            // Unfiltered: -1 and ids of 0 or below are kept as they are.
            // The message as a whole is bounded, so the list is too.
            state->readPids(message, pidsBegin, pidsEnd, SIZE_MAX, inUse.list());
        }
    }
    // Each id as the unsigned value of its bits (-1 as 0xffffffff).
    setIds(record->ids, reinterpret_cast<const uint32_t*>(ids->data()), ids->size());
    int32_t value = 0;
    if (message.getInt(SmartMessage::kOutput, &value)) record->output = value;
    if (message.getInt(SmartMessage::kStream, &value)) record->stream = value;
    // Any numeric "smartmute" marks a mute change, "smartmute=0" included.
    if (message.getInt(SmartMessage::kMute, &value)) record->mute = 1;
    return 1;
}

int AudioFlingerUtil::shouldInvalidateTracks(int thread) {
    LockGuard guard(&lock);
    const SmartAudioParametersDesc* record = findRecord(thread);
    return record != nullptr && !record->ids.isEmpty() ? 1 : 0;
}

int AudioFlingerUtil::shouldInvalidateTrack(int thread, unsigned int pid, int stream, int output) {
    LockGuard guard(&lock);
    const SmartAudioParametersDesc* record = findRecord(thread);
    if (record == nullptr) return 0;
    if (holdsId(record->ids.array(), record->ids.size(), pid)) return 1;
    // A stream in the record means the moved apps' playback is re-routed:
    // the system, music and text-to-speech streams follow it.
    if (record->stream != 0 && (stream == 1 || stream == 3 || stream == 9)) return 1;
    if (record->output != 0 && record->output == output) return 1;
    return 0;
}

int AudioFlingerUtil::shouldMute(int thread) {
    LockGuard guard(&lock);
    const SmartAudioParametersDesc* record = findRecord(thread);
    return record != nullptr && record->mute > 0 ? 1 : 0;
}

int AudioFlingerUtil::endThreadSetParameters(int thread) {
    LockGuard guard(&lock);
    auto at = threadParameters.find(static_cast<int32_t>(thread));
    if (at == threadParameters.end()) return 0;
    // A record of many ids lets its storage go; a small one waits for the
    // next thread.
    const bool small = static_cast<const SmartAudioParametersDesc*>(at->second.get())->ids.size() <=
                       MixerState::kKeptIds;
    MixerState::Records::node_type node = threadParameters.extract(at);
    if (small) state->keepSpareRecord(std::move(node));
    return 1;
}

int AudioFlingerUtil::isScreenMute(unsigned int pid) {
    LockGuard guard(&lock);
    // Asked for every track the mixer handles: the index names the first
    // stack, in display then stack order, that holds the id.
    const auto* stack = static_cast<const StackInfoDesc*>(state->index().first(pid));
    return stack != nullptr && stack->muted ? 1 : 0;
}

void AudioFlingerUtil::dump(int fd) {
    // A growing string, not the platform's String8, whose appends may copy
    // the whole text each time: a full registry dumps in linear time.
    std::string text;
    LockGuard guard(&lock);
    text.append("Smart Info:\n");
    for (size_t d = 0; d < displays.size(); ++d) {
        const DisplayInfoDesc* display = displays.valueAt(d).get();
        appendDumpLine(text, "display -  %d \n", static_cast<int32_t>(displays.keyAt(d)));
        for (size_t s = 0; s < display->stacks.size(); ++s) {
            const StackInfoDesc* stack = display->stacks.valueAt(s).get();
            appendDumpLine(text, " stack %d muted: %d\n",
                           static_cast<int32_t>(display->stacks.keyAt(s)), stack->muted ? 1 : 0);
            for (size_t i = 0; i < stack->ids.size(); ++i) {
                appendDumpLine(text, "    %d - %d \n", static_cast<int>(i),
                               static_cast<int32_t>(stack->ids[i]));
            }
        }
    }
    // Written with the lock held, so the text is one state of the registry.
    // A dump has no one to report a failed write to; what could go, went.
    writeFully(fd, text.data(), text.size());
}

int AudioFlingerUtil::checkSmartID(uint32_t* first, uint32_t* second, uint32_t* pid) {
    return untagSmartID(first, second, pid, kSecondOwnBits);
}

}  // namespace android
