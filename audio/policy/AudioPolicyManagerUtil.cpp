#define LOG_TAG "AudioPolicyManagerUtil"

#include "audio/policy/AudioPolicyManagerUtil.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <cutils/properties.h>
#include <log/log.h>
#include <utils/String8.h>

#include "audio/common/AudioParameter.h"
#include "audio/common/Tokenizer.h"
#include "audio/common/internal/NumberReader.h"
#include "audio/common/internal/SmartAudioKeys.h"
#include "internal/WriteFully.h"

namespace android {

using namespace smartaudio;

namespace {

// Display types that mark an external display.
bool isExternalType(int type) { return type == 1 || type == 2; }

// printf of a null "%s" is undefined; logs name a missing text instead.
const char* textOrNull(const char* text) { return text ? text : "(null)"; }

// Splits text at delim into at most max fields; returns how many it found.
// Empty fields vanish, as my_strtok makes them.
size_t splitFields(char* text, const char* delim, char** fields, size_t max) {
    char* cursor = nullptr;
    size_t count = 0;
    for (char* token = my_strtok(text, delim, &cursor); token != nullptr && count < max;
         token = my_strtok(nullptr, delim, &cursor)) {
        fields[count++] = token;
    }
    return count;
}

void sendMessage(AudioPolicyClientInterface* client, AudioParameter& message) {
    client->setParameters(0, message.toString(), 0);
}

// Removes from ids every position whose id is in sortedIds (ascending),
// keeping the order of the others. One pass with a binary search per id,
// so a long id list against a long stack stays cheap.
void removeListedIds(Vector<unsigned int>& ids, const std::vector<unsigned int>& sortedIds) {
    const size_t size = ids.size();
    if (size == 0) return;
    unsigned int* first = ids.editArray();
    unsigned int* kept = std::remove_if(first, first + size, [&sortedIds](unsigned int id) {
        return std::binary_search(sortedIds.begin(), sortedIds.end(), id);
    });
    const size_t keptCount = static_cast<size_t>(kept - first);
    if (keptCount < size) ids.removeItemsAt(keptCount, size - keptCount);
}

// For each id that held contains, in its order, drops the first equal entry
// of list that is still there. Equal entries of list are interchangeable, so
// this drops, for each value, its first n occurrences in list, where n is
// how often held contains it: one counting pass and one filtering pass.
void dropHeldIds(std::vector<int32_t>& list, const Vector<unsigned int>& held) {
    if (held.isEmpty() || list.empty()) return;
    std::unordered_map<unsigned int, size_t> counts;
    counts.reserve(held.size());
    for (unsigned int id : held) ++counts[id];
    size_t out = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        auto it = counts.find(static_cast<unsigned int>(list[i]));
        if (it != counts.end() && it->second > 0) {
            --it->second;
            continue;
        }
        list[out++] = list[i];
    }
    list.resize(out);
}

__attribute__((format(printf, 2, 3))) bool writeLine(int fd, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (length < 0) return true;  // nothing to write for this line
    size_t size = std::min(static_cast<size_t>(length), sizeof(line) - 1);
    return writeFully(fd, line, size);
}

}  // namespace

AudioPolicyManagerUtil::DisplayInfoDesc::~DisplayInfoDesc() { clearStacks(); }

void AudioPolicyManagerUtil::DisplayInfoDesc::clearStacks() {
    for (size_t i = 0; i < stacks.size(); ++i) delete stacks.valueAt(i);
    stacks.clear();
}

AudioPolicyManagerUtil::AudioPolicyManagerUtil(AudioPolicyClientInterface* clientInterface)
    : clientInterface(clientInterface) {}

AudioPolicyManagerUtil::~AudioPolicyManagerUtil() { clearDisplays(); }

void AudioPolicyManagerUtil::clearDisplays() {
    for (size_t i = 0; i < displays.size(); ++i) delete displays.valueAt(i);
    displays.clear();
}

int AudioPolicyManagerUtil::setDeviceConnectionState(unsigned int device,
                                                     audio_policy_dev_state_t state,
                                                     const char* address, unsigned int devices,
                                                     int output) {
    ALOGD("set device connection: %d, %d, %s, %d, %d", static_cast<int>(device),
          static_cast<int>(state), textOrNull(address), static_cast<int>(devices), output);

    if (device == kCommandDevice) {
        if (address == nullptr) {
            ALOGW("smart command without address");
            return 0;
        }
        std::unique_ptr<char, decltype(&free)> command(strdup(address), &free);
        if (!command) return 0;

        char* cursor = nullptr;
        char* operation = my_strtok(command.get(), ">", &cursor);
        if (operation == nullptr) {
            ALOGW("smart command without operation: %s", address);
            return 0;
        }
        char* payload = my_strtok(nullptr, ">", &cursor);

        int op = readInt32Or0(operation);
        switch (op) {
            case 0:
                return handleDisplayIDChange(device, state, payload, devices, output);
            case 1:
                return handleDisplayManipulate(device, state, payload, devices, output);
            case 2:
                return handleDisplayMute(device, state, payload, devices, output);
            default:
                ALOGE("OP: %d is NOT supported", op);
                return 0;
        }
    }

    if (state == AUDIO_POLICY_DEVICE_STATE_UNAVAILABLE &&
        (device == kDeviceAuxDigital || device == kDeviceRemoteSubmix)) {
        // An external output is gone: the apps on external displays lose
        // their audio routing, the displays themselves stay.
        for (size_t i = 0; i < displays.size(); ++i) {
            DisplayInfoDesc* display = displays.valueAt(i);
            if (isExternalType(display->type)) display->clearStacks();
        }
        AudioParameter message;
        message.addInt(String8(kAudio), 1);
        if (output != -1) message.addInt(String8(kOutput), output);
        sendMessage(clientInterface, message);
    }
    return 0;
}

int AudioPolicyManagerUtil::handleDisplayManipulate(unsigned int /*device*/,
                                                    audio_policy_dev_state_t state, char* payload,
                                                    unsigned int devices, int /*output*/) {
    const std::string original(textOrNull(payload));
    char* fields[3];
    if (splitFields(payload, ":", fields, 3) < 3) {
        ALOGW("display manipulate command without enough fields: %s", original.c_str());
        return 0;
    }
    const int display = readInt32Or0(fields[0]);
    const int stack = readInt32Or0(fields[1]);
    const int type = readInt32Or0(fields[2]);
    ALOGD("manipulate display: %d-%d with type: %d - state: %d", display, stack, type,
          static_cast<int>(state));

    const unsigned int displayKey = static_cast<unsigned int>(display);
    if (state == AUDIO_POLICY_DEVICE_STATE_AVAILABLE) {
        ssize_t index = displays.indexOfKey(displayKey);
        if (index < 0) {
            std::unique_ptr<DisplayInfoDesc> record(new DisplayInfoDesc());
            index = displays.add(displayKey, record.get());
            record.release();
        }
        DisplayInfoDesc* info = displays.valueAt(static_cast<size_t>(index));
        // A remote-submix display other than the device's own screen is
        // always external, whatever the command says.
        info->type = (display > 0 && (devices & kDeviceRemoteSubmix) != 0) ? 1 : type;

        if (stack < 0) return 0;
        const unsigned int stackKey = static_cast<unsigned int>(stack);
        if (info->stacks.indexOfKey(stackKey) >= 0) return 0;
        std::unique_ptr<StackInfoDesc> record(new StackInfoDesc());
        info->stacks.add(stackKey, record.get());
        record.release();

        AudioParameter message;
        message.addInt(String8(kAudio), 1);
        message.addInt(String8(kDisplay), display);
        message.addInt(String8(kCreateScreen), stack);
        sendMessage(clientInterface, message);
        return 0;
    }

    if (display < 0) {
        clearDisplays();
    } else {
        ssize_t index = displays.indexOfKey(displayKey);
        if (index < 0) {
            ALOGW("display %d is not supported.", display);
            return 0;
        }
        DisplayInfoDesc* info = displays.valueAt(static_cast<size_t>(index));
        if (stack == -1) {
            delete info;
            displays.removeItemsAt(static_cast<size_t>(index));
        } else {
            ssize_t stackIndex = info->stacks.indexOfKey(static_cast<unsigned int>(stack));
            if (stackIndex >= 0) {
                delete info->stacks.valueAt(static_cast<size_t>(stackIndex));
                info->stacks.removeItemsAt(static_cast<size_t>(stackIndex));
            }
        }
    }

    AudioParameter message;
    message.addInt(String8(kAudio), 1);
    message.addInt(String8(kDisplay), display);
    message.addInt(String8(kRemoveScreen), stack);
    sendMessage(clientInterface, message);
    return 0;
}

int AudioPolicyManagerUtil::handleDisplayMute(unsigned int /*device*/,
                                              audio_policy_dev_state_t state, char* payload,
                                              unsigned int /*devices*/, int /*output*/) {
    const std::string original(textOrNull(payload));
    char* fields[2];
    if (splitFields(payload, ":", fields, 2) < 2) {
        ALOGW("display mute command without enough fields: %s", original.c_str());
        return 0;
    }
    const int display = readInt32Or0(fields[0]);
    const int stack = readInt32Or0(fields[1]);
    ALOGD("mute display: %d-%d", display, stack);

    ssize_t index = displays.indexOfKey(static_cast<unsigned int>(display));
    if (index < 0) {
        ALOGW("display %d is not supported: %d", display, static_cast<int>(index));
        return 0;
    }
    DisplayInfoDesc* info = displays.valueAt(static_cast<size_t>(index));
    ssize_t stackIndex = info->stacks.indexOfKey(static_cast<unsigned int>(stack));
    if (stackIndex < 0) {
        ALOGW("stack %d is not supported: %d", stack, static_cast<int>(stackIndex));
        return 0;
    }
    const bool muted = state == AUDIO_POLICY_DEVICE_STATE_AVAILABLE;
    info->stacks.valueAt(static_cast<size_t>(stackIndex))->muted = muted;

    AudioParameter message;
    message.addInt(String8(kAudio), 1);
    message.addInt(String8(kDisplay), display);
    message.addInt(String8(kMuteScreen), stack);
    message.addInt(String8(kMute), muted ? 1 : 0);
    sendMessage(clientInterface, message);
    return 0;
}

int AudioPolicyManagerUtil::handleDisplayIDChange(unsigned int /*device*/,
                                                  audio_policy_dev_state_t state, char* payload,
                                                  unsigned int devices, int output) {
    ALOGD("display change ids: %s", textOrNull(payload));
    if (payload == nullptr) return BAD_VALUE;

    char* fields[5];
    if (splitFields(payload, ":", fields, 5) < 5) return BAD_VALUE;
    const int srcDisplay = readInt32Or0(fields[0]);
    const int srcStack = readInt32Or0(fields[1]);
    const int dstDisplay = readInt32Or0(fields[2]);
    const int dstStack = readInt32Or0(fields[3]);
    ALOGD("src display: %d, stack: %d, dst display: %d, stack: %d", srcDisplay, srcStack,
          dstDisplay, dstStack);

    if (srcDisplay < 0 || dstDisplay < 0) {
        ALOGE("src or dst display is NOT reasonable: %d %d", srcDisplay, dstDisplay);
        return BAD_VALUE;
    }
    const ssize_t srcIndex = displays.indexOfKey(static_cast<unsigned int>(srcDisplay));
    const ssize_t dstIndex = displays.indexOfKey(static_cast<unsigned int>(dstDisplay));
    if (srcIndex < 0 || dstIndex < 0) {
        ALOGE("src or dst display is NOT existed: %d %d ", static_cast<int>(srcIndex),
              static_cast<int>(dstIndex));
        return BAD_VALUE;
    }
    if (srcStack == dstStack) return srcStack == -1 ? BAD_VALUE : 0;
    if (dstStack == -1) return BAD_VALUE;

    std::vector<int32_t> list;
    {
        char* cursor = nullptr;
        for (char* token = my_strtok(fields[4], ",", &cursor); token != nullptr;
             token = my_strtok(nullptr, ",", &cursor)) {
            list.push_back(readInt32Or0(token));
        }
    }
    for (int32_t id : list) ALOGD(" Smart IDs: %d ", id);

    if (state != AUDIO_POLICY_DEVICE_STATE_AVAILABLE || list.empty()) return 0;

    // Take the ids out of the source stack or stacks.
    std::vector<unsigned int> sortedIds(list.begin(), list.end());
    std::sort(sortedIds.begin(), sortedIds.end());
    sortedIds.erase(std::unique(sortedIds.begin(), sortedIds.end()), sortedIds.end());

    DisplayInfoDesc* source = displays.valueAt(static_cast<size_t>(srcIndex));
    if (srcStack == -1) {
        for (size_t i = 0; i < source->stacks.size(); ++i) {
            if (source->stacks.keyAt(i) == static_cast<unsigned int>(dstStack)) continue;
            removeListedIds(source->stacks.valueAt(i)->ids, sortedIds);
        }
    } else {
        ssize_t stackIndex = source->stacks.indexOfKey(static_cast<unsigned int>(srcStack));
        if (stackIndex < 0) {
            ALOGE("src stack is NOT found - %d", srcStack);
            return BAD_VALUE;
        }
        removeListedIds(source->stacks.valueAt(static_cast<size_t>(stackIndex))->ids, sortedIds);
    }

    // The removal above stays done whatever happens from here on.
    DisplayInfoDesc* destination = displays.valueAt(static_cast<size_t>(dstIndex));
    const ssize_t dIndex = destination->stacks.indexOfKey(static_cast<unsigned int>(dstStack));
    ALOGD("dIndex: %d", static_cast<int>(dIndex));
    if (dIndex < 0) {
        ALOGE("dst stack is NOT found - %d", dstStack);
        return BAD_VALUE;
    }
    StackInfoDesc* target = destination->stacks.valueAt(static_cast<size_t>(dIndex));

    dropHeldIds(list, target->ids);
    if (list.empty()) return 0;

    bool external = false;
    bool wasEmpty = false;
    if (list.size() == 1 && list[0] == -1) {
        ALOGD("clear ...");
        if (dstStack >= 0) target->ids.clear();
    } else {
        wasEmpty = target->ids.isEmpty();
        external = isExternalType(destination->type);
        for (int32_t id : list) {
            ALOGD("try to add: %d", id);
            if (id > 0) target->ids.add(static_cast<unsigned int>(id));
        }
    }

    AudioParameter message;
    message.addInt(String8(kAudio), 1);
    if (external && (devices & kExternalDeviceMask) != 0) {
        if (wasEmpty && output != -1) message.addInt(String8(kOutput), output);
        if (target->ids.isEmpty()) message.addInt(String8(kStream), kStreamValue);
    }
    std::string pids;
    pids.reserve(list.size() * 8);
    for (size_t i = 0; i < list.size(); ++i) {
        char number[12];
        snprintf(number, sizeof(number), "%d", list[i]);
        if (i > 0) pids += ',';
        pids += number;
    }
    message.add(String8(kPids), String8(pids.c_str(), pids.size()));
    message.addInt(String8(kSrcDisplay), srcDisplay);
    message.addInt(String8(kDstDisplay), dstDisplay);
    message.addInt(String8(kSrc), srcStack);
    message.addInt(String8(kDst), dstStack);
    sendMessage(clientInterface, message);
    return 0;
}

int AudioPolicyManagerUtil::getOutput(audio_stream_type_t /*stream*/, unsigned int /*request1*/,
                                      unsigned int /*request2*/, unsigned int /*request3*/,
                                      audio_output_flags_t /*flags*/, int /*pid*/, int output) {
    // The host's choice stands; no per-display output is chosen here.
    return output;
}

int AudioPolicyManagerUtil::isExternalAudioAllowed(unsigned int devices) {
    char value[PROPERTY_VALUE_MAX] = {};
    int local = 0;
    if (property_get("dev.velomir.audio_flocal", value, nullptr) >= 0) {
        value[sizeof(value) - 1] = '\0';
        local = readInt32Or0(value);
    }

    int allowed = 0;
    for (size_t i = 0; i < displays.size(); ++i) {
        const DisplayInfoDesc* display = displays.valueAt(i);
        if (!isExternalType(display->type)) continue;
        bool holdsIds = false;
        for (size_t j = 0; j < display->stacks.size() && !holdsIds; ++j) {
            holdsIds = !display->stacks.valueAt(j)->ids.isEmpty();
        }
        if (!holdsIds && local == 0) allowed = 1;
    }
    if ((devices & kDeviceRemoteSubmix) != 0 && displays.size() == 1 && displays.keyAt(0) == 0) {
        allowed = 1;
    }
    if ((devices & kDeviceAuxDigital) != 0) return 1;
    return allowed;
}

int AudioPolicyManagerUtil::dump(int fd) {
    // A failed line ends the dump: the descriptor would refuse the rest too.
    if (!writeLine(fd, "Smart Audio Info: \n")) return 0;
    for (size_t i = 0; i < displays.size(); ++i) {
        const DisplayInfoDesc* display = displays.valueAt(i);
        if (!writeLine(fd, "display - %d type - %d\n", static_cast<int>(displays.keyAt(i)),
                       display->type)) {
            return 0;
        }
        for (size_t j = 0; j < display->stacks.size(); ++j) {
            const StackInfoDesc* stack = display->stacks.valueAt(j);
            if (!writeLine(fd, " stack %d muted: %d\n", static_cast<int>(display->stacks.keyAt(j)),
                           stack->muted ? 1 : 0)) {
                return 0;
            }
            if (stack->ids.isEmpty()) {
                if (!writeLine(fd, "    ids is empty\n")) return 0;
                continue;
            }
            for (size_t k = 0; k < stack->ids.size(); ++k) {
                if (!writeLine(fd, "    %d - %d \n", static_cast<int>(k),
                               static_cast<int>(stack->ids[k]))) {
                    return 0;
                }
            }
        }
    }
    return 0;
}

int AudioPolicyManagerUtil::checkSmartID(unsigned int* first, unsigned int* second,
                                         unsigned int* pid) {
    if (static_cast<int32_t>(*first) >= 0) return 0;
    *pid = ((*first >> 15) & 0xFFFFu) | (*second & 0xFFFF0000u);
    *first &= 0x7FFFu;
    *second &= 0xFFFu;
    return 1;
}

}  // namespace android
