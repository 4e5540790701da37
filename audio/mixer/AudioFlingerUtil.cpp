#define LOG_TAG "AudioFlingerUtil"

#include "audio/mixer/AudioFlingerUtil.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <unordered_set>

#include <log/log.h>
#include <utils/Errors.h>

#include "audio/common/AudioParameter.h"
#include "audio/common/Tokenizer.h"
#include "audio/common/internal/NumberReader.h"
#include "audio/common/internal/SmartAudioKeys.h"
#include "internal/WriteFully.h"

namespace android {

namespace {

namespace keys = smartaudio;

// Holds a mutex for the lifetime of the guard.
class LockGuard {
public:
    explicit LockGuard(pthread_mutex_t* mutex) : mMutex(mutex) { pthread_mutex_lock(mMutex); }
    ~LockGuard() { pthread_mutex_unlock(mMutex); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    pthread_mutex_t* mMutex;
};

// The ids of a "smartpids" value, split at "," (empty fields vanish) and
// read as atoi does, in text order.
Vector<int32_t> parseIdList(const String8& text) {
    Vector<int32_t> list;
    std::string buffer(text.c_str());
    char* cursor = nullptr;
    for (char* token = my_strtok(&buffer[0], ",", &cursor); token != nullptr;
         token = my_strtok(nullptr, ",", &cursor)) {
        list.add(readInt32Or0(token));
    }
    return list;
}

// Removes from ids every element that is in listed, keeping the order of
// the rest. One pass instead of a search of the list per element: a display
// change may name many ids.
void removeListedIds(Vector<uint32_t>& ids, const std::unordered_set<uint32_t>& listed) {
    size_t kept = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        uint32_t id = ids[i];
        if (listed.count(id) == 0) ids.editItemAt(kept++) = id;
    }
    ids.removeItemsAt(kept, ids.size() - kept);
}

// For each element of held, removes from list the first entry equal to it.
// Done in one pass: a value held n times removes the first n entries of
// that value, which is what the element-by-element removal amounts to.
void dropHeldIds(Vector<int32_t>& list, const Vector<uint32_t>& held) {
    if (held.isEmpty() || list.isEmpty()) return;
    std::unordered_map<uint32_t, size_t> remaining;
    for (uint32_t id : held) ++remaining[id];
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        int32_t entry = list[i];
        auto it = remaining.find(static_cast<uint32_t>(entry));
        if (it != remaining.end() && it->second > 0) {
            --it->second;
        } else {
            list.editItemAt(kept++) = entry;
        }
    }
    list.removeItemsAt(kept, list.size() - kept);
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

// Appends one line formatted into a 256-byte buffer (longer lines are cut).
__attribute__((format(printf, 2, 3))) void appendLine(String8& out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    out.append(line);
}

}  // namespace

AudioFlingerUtil::DisplayInfoDesc::~DisplayInfoDesc() = default;
AudioFlingerUtil::StackInfoDesc::~StackInfoDesc() = default;
AudioFlingerUtil::SmartAudioParametersDesc::~SmartAudioParametersDesc() = default;

AudioFlingerUtil::AudioFlingerUtil() { pthread_mutex_init(&lock, nullptr); }

AudioFlingerUtil::~AudioFlingerUtil() {
    threadParameters.clear();
    displays.clear();
    pthread_mutex_destroy(&lock);
}

sp<AudioFlingerUtil::DisplayInfoDesc> AudioFlingerUtil::findDisplay(uint32_t display) const {
    ssize_t index = displays.indexOfKey(display);
    return index < 0 ? nullptr : displays.valueAt(static_cast<size_t>(index));
}

sp<AudioFlingerUtil::StackInfoDesc> AudioFlingerUtil::findStack(uint32_t display,
                                                                uint32_t stack) const {
    sp<DisplayInfoDesc> info = findDisplay(display);
    if (info == nullptr) return nullptr;
    ssize_t index = info->stacks.indexOfKey(stack);
    return index < 0 ? nullptr : info->stacks.valueAt(static_cast<size_t>(index));
}

sp<AudioFlingerUtil::SmartAudioParametersDesc> AudioFlingerUtil::findRecord(int thread) const {
    ssize_t index = threadParameters.indexOfKey(thread);
    return index < 0 ? nullptr : threadParameters.valueAt(static_cast<size_t>(index));
}

int AudioFlingerUtil::setParameters(const String8& keyValuePairs) {
    LockGuard guard(&lock);
    AudioParameter param(keyValuePairs);

    int audio = 0;
    int display = 0;
    int muteScreen = 0;
    int mute = 0;
    param.getInt(String8(keys::kAudio), audio);
    param.getInt(String8(keys::kDisplay), display);
    param.getInt(String8(keys::kMuteScreen), muteScreen);
    if (param.getInt(String8(keys::kMute), mute) == NO_ERROR) {
        sp<StackInfoDesc> stack =
            findStack(static_cast<uint32_t>(display), static_cast<uint32_t>(muteScreen));
        if (stack != nullptr) stack->muted = mute > 0;
    }

    int createScreen = 0;
    if (param.getInt(String8(keys::kCreateScreen), createScreen) == NO_ERROR) {
        uint32_t key = static_cast<uint32_t>(display);
        sp<DisplayInfoDesc> info = findDisplay(key);
        if (info == nullptr) {
            info = new DisplayInfoDesc();
            displays.add(key, info);
        }
        // Stack -1 registers the display alone.
        uint32_t stackKey = static_cast<uint32_t>(createScreen);
        if (createScreen != -1 && info->stacks.indexOfKey(stackKey) < 0) {
            info->stacks.add(stackKey, sp<StackInfoDesc>(new StackInfoDesc()));
        }
    }

    int removeScreen = 0;
    if (param.getInt(String8(keys::kRemoveScreen), removeScreen) == NO_ERROR) {
        if (display < 0) {
            // Every display is gone, and with it whatever the threads had pending.
            displays.clear();
            threadParameters.clear();
        } else {
            sp<DisplayInfoDesc> info = findDisplay(static_cast<uint32_t>(display));
            if (info != nullptr) {
                if (removeScreen == -1) {
                    displays.removeItem(static_cast<uint32_t>(display));
                } else {
                    info->stacks.removeItem(static_cast<uint32_t>(removeScreen));
                }
            }
        }
    }

    int srcDisplay = 0;
    int dstDisplay = 0;
    int srcStack = 0;
    int dstStack = 0;
    String8 pidText;
    param.getInt(String8(keys::kSrcDisplay), srcDisplay);
    param.getInt(String8(keys::kDstDisplay), dstDisplay);
    param.getInt(String8(keys::kSrc), srcStack);
    param.getInt(String8(keys::kDst), dstStack);
    if (param.get(String8(keys::kPids), pidText) == NO_ERROR) {
        moveIds(srcDisplay, dstDisplay, srcStack, dstStack, pidText);
    }

    return audio > 0 ? 1 : 0;
}

void AudioFlingerUtil::moveIds(int32_t srcDisplay, int32_t dstDisplay, int32_t srcStack,
                               int32_t dstStack, const String8& pidText) {
    Vector<int32_t> list = parseIdList(pidText);

    // The ids leave the source: one stack, or with source -1 every stack of
    // the source display but the destination.
    sp<DisplayInfoDesc> source = findDisplay(static_cast<uint32_t>(srcDisplay));
    if (source != nullptr && !list.isEmpty() && !(srcStack == -1 && dstStack == -1)) {
        std::unordered_set<uint32_t> listed;
        for (int32_t entry : list) listed.insert(static_cast<uint32_t>(entry));
        if (srcStack == -1) {
            for (size_t i = 0; i < source->stacks.size(); ++i) {
                if (source->stacks.keyAt(i) == static_cast<uint32_t>(dstStack)) continue;
                sp<StackInfoDesc> stack = source->stacks.valueAt(i);
                removeListedIds(stack->ids, listed);
            }
        } else {
            ssize_t index = source->stacks.indexOfKey(static_cast<uint32_t>(srcStack));
            if (index >= 0) {
                sp<StackInfoDesc> stack = source->stacks.valueAt(static_cast<size_t>(index));
                removeListedIds(stack->ids, listed);
            }
        }
    }

    // Ids the destination already holds do not join it again.
    sp<DisplayInfoDesc> target = findDisplay(static_cast<uint32_t>(dstDisplay));
    sp<StackInfoDesc> destination;
    if (target != nullptr && dstStack != -1) {
        ssize_t index = target->stacks.indexOfKey(static_cast<uint32_t>(dstStack));
        if (index >= 0) destination = target->stacks.valueAt(static_cast<size_t>(index));
    }
    if (destination != nullptr) dropHeldIds(list, destination->ids);

    if (list.size() == 1 && list[0] == -1) {
        // The clear form: the destination stack goes, or with source and
        // destination -1 on one display every stack of that display.
        if (dstStack >= 0 && destination != nullptr) {
            target->stacks.removeItem(static_cast<uint32_t>(dstStack));
        } else if (srcDisplay == dstDisplay && srcStack == -1 && dstStack == -1 &&
                   target != nullptr) {
            target->stacks.clear();
        }
    } else if (dstStack >= 0 && destination != nullptr) {
        for (int32_t entry : list) {
            if (entry > 0) destination->ids.add(static_cast<uint32_t>(entry));
        }
    }
}

int AudioFlingerUtil::isSmartAudioParameters(const String8& keyValuePairs) {
    LockGuard guard(&lock);
    ALOGE("is smat audio parater: %s", keyValuePairs.c_str());
    AudioParameter param(keyValuePairs);
    int audio = 0;
    if (param.getInt(String8(keys::kAudio), audio) == NO_ERROR && audio > 0) {
        ALOGI("Do NOT wait for parameter handling");
        return 1;
    }
    return 0;
}

int AudioFlingerUtil::prepareThreadSetParameters(int thread, const String8& keyValuePairs) {
    LockGuard guard(&lock);
    AudioParameter param(keyValuePairs);
    int audio = 0;
    if (param.getInt(String8(keys::kAudio), audio) != NO_ERROR || audio <= 0) return 0;

    sp<SmartAudioParametersDesc> record = new SmartAudioParametersDesc();
    threadParameters.add(static_cast<int32_t>(thread), record);

    String8 pidText;
    if (param.get(String8(keys::kPids), pidText) == NO_ERROR) {
        // Unfiltered: -1 and ids of 0 or below are kept as they are.
        for (int32_t entry : parseIdList(pidText)) record->ids.add(static_cast<uint32_t>(entry));
    }
    int value = 0;
    if (param.getInt(String8(keys::kOutput), value) == NO_ERROR) record->output = value;
    if (param.getInt(String8(keys::kStream), value) == NO_ERROR) record->stream = value;
    // Any numeric "smartmute" marks a mute change, "smartmute=0" included.
    if (param.getInt(String8(keys::kMute), value) == NO_ERROR) record->mute = 1;
    return 1;
}

int AudioFlingerUtil::shouldInvalidateTracks(int thread) {
    LockGuard guard(&lock);
    sp<SmartAudioParametersDesc> record = findRecord(thread);
    return record != nullptr && !record->ids.isEmpty() ? 1 : 0;
}

int AudioFlingerUtil::shouldInvalidateTrack(int thread, unsigned int pid, int stream, int output) {
    LockGuard guard(&lock);
    sp<SmartAudioParametersDesc> record = findRecord(thread);
    if (record == nullptr) return 0;
    for (uint32_t id : record->ids) {
        if (id == pid) return 1;
    }
    // A stream in the record means the moved apps' playback is re-routed:
    // the system, music and text-to-speech streams follow it.
    if (record->stream != 0 && (stream == 1 || stream == 3 || stream == 9)) return 1;
    if (record->output != 0 && record->output == output) return 1;
    return 0;
}

int AudioFlingerUtil::shouldMute(int thread) {
    LockGuard guard(&lock);
    sp<SmartAudioParametersDesc> record = findRecord(thread);
    return record != nullptr && record->mute > 0 ? 1 : 0;
}

int AudioFlingerUtil::endThreadSetParameters(int thread) {
    LockGuard guard(&lock);
    return threadParameters.removeItem(static_cast<int32_t>(thread)) >= 0 ? 1 : 0;
}

int AudioFlingerUtil::isScreenMute(unsigned int pid) {
    LockGuard guard(&lock);
    // Asked for every track the mixer handles, over every id of every
    // stack: the records are read in place (the lock keeps them alive, so
    // no reference is taken per record) and each stack's ids are scanned
    // in blocks without a branch per id.
    for (size_t d = 0; d < displays.size(); ++d) {
        const DisplayInfoDesc& display = *displays.valueAt(d);
        for (size_t s = 0; s < display.stacks.size(); ++s) {
            const StackInfoDesc& stack = *display.stacks.valueAt(s);
            if (holdsId(stack.ids.array(), stack.ids.size(), pid)) return stack.muted ? 1 : 0;
        }
    }
    return 0;
}

void AudioFlingerUtil::dump(int fd) {
    String8 text;
    LockGuard guard(&lock);
    text.append("Smart Info:\n");
    for (size_t d = 0; d < displays.size(); ++d) {
        sp<DisplayInfoDesc> display = displays.valueAt(d);
        appendLine(text, "display -  %d \n", static_cast<int32_t>(displays.keyAt(d)));
        for (size_t s = 0; s < display->stacks.size(); ++s) {
            sp<StackInfoDesc> stack = display->stacks.valueAt(s);
            appendLine(text, " stack %d muted: %d\n",
                       static_cast<int32_t>(display->stacks.keyAt(s)), stack->muted ? 1 : 0);
            for (size_t i = 0; i < stack->ids.size(); ++i) {
                appendLine(text, "    %d - %d \n", static_cast<int>(i),
                           static_cast<int32_t>(stack->ids[i]));
            }
        }
    }
    // Written with the lock held, so the text is one state of the registry.
    // A dump has no one to report a failed write to; what could go, went.
    writeFully(fd, text.c_str(), text.length());
}

int AudioFlingerUtil::checkSmartID(uint32_t* first, uint32_t* second, uint32_t* pid) {
    if (static_cast<int32_t>(*first) >= 0) return 0;
    // The low half of the pid sits in bits 15..30 of the first word, the
    // high half in the high half of the second; bit 31 marks the tag.
    *pid = ((*first >> 15) & 0xffffu) | (*second & 0xffff0000u);
    *first &= 0x7fffu;
    *second &= 0xffffu;
    return 1;
}

}  // namespace android
