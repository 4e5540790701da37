#define LOG_TAG "AudioPolicyManagerUtil"

#include "audio/policy/AudioPolicyManagerUtil.h"

#include <AudioPolicyInterface.h>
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
#include "audio/common/internal/DumpLines.h"
#include "audio/common/internal/IdMoves.h"
#include "audio/common/internal/NumberReader.h"
#include "audio/common/internal/RegistryBounds.h"
#include "audio/common/internal/SmartAudioKeys.h"
#include "audio/common/internal/SmartIdLayout.h"
#include "internal/LogEscape.h"
#include "internal/WriteFully.h"

namespace android {

namespace {

// Display types that mark an external display.
bool isExternalType(int type) { return type == 1 || type == 2; }

// A text from the host's caller as a log line shows it: control bytes and
// "\\" escaped, so that it cannot end the line or forge another; a missing
// text (printf of a null "%s" is undefined) as "(null)".
std::string logText(const char* text) { return text ? escapeForLog(text) : "(null)"; }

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

// Whether the debug lines of this tag reach anyone: the per-id lines of
// a move are skipped as a whole when they do not.
bool debugLoggable() {
    return __android_log_is_loggable(ANDROID_LOG_DEBUG, LOG_TAG, ANDROID_LOG_VERBOSE) != 0;
}

// The ids of every stack of a display.
size_t idsOf(const AudioPolicyManagerUtil::DisplayInfoDesc& display) {
    size_t count = 0;
    for (size_t i = 0; i < display.stacks.size(); ++i)
        count += display.stacks.valueAt(i)->ids.size();
    return count;
}

}  // namespace

AudioPolicyManagerUtil::DisplayInfoDesc::~DisplayInfoDesc() { clearStacks(); }

void AudioPolicyManagerUtil::DisplayInfoDesc::clearStacks() {
    for (size_t i = 0; i < stacks.size(); ++i) delete stacks.valueAt(i);
    stacks.clear();
}

AudioPolicyManagerUtil::AudioPolicyManagerUtil(AudioPolicyClientInterface* client)
    : clientInterface(client) {}

AudioPolicyManagerUtil::~AudioPolicyManagerUtil() { clearDisplays(); }

void AudioPolicyManagerUtil::clearDisplays() {
    for (size_t i = 0; i < displays.size(); ++i) delete displays.valueAt(i);
    displays.clear();
    idCount = 0;
}

int AudioPolicyManagerUtil::setDeviceConnectionState(unsigned int device,
                                                     audio_policy_dev_state_t state,
                                                     const char* address, unsigned int devices,
                                                     int output) {
    // The command is escaped only for a line that someone receives.
    if (debugLoggable()) {
        ALOGD("set device connection: %d, %d, %s, %d, %d", static_cast<int>(device),
              static_cast<int>(state), logText(address).c_str(), static_cast<int>(devices), output);
    }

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
            ALOGW("smart command without operation: %s", logText(address).c_str());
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
            if (!isExternalType(display->type)) continue;
            idCount -= idsOf(*display);
            display->clearStacks();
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
    const std::string original(logText(payload));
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
            if (displays.size() >= kMaxDisplays) {
                ALOGW("display %d refused: %zu displays are registered, the most kept", display,
                      displays.size());
                return 0;
            }
            std::unique_ptr<DisplayInfoDesc> record(new DisplayInfoDesc());
            index = displays.add(displayKey, record.get());
            // NOLINTNEXTLINE(bugprone-unused-return-value): the map owns it now
            record.release();
        }
        DisplayInfoDesc* info = displays.valueAt(static_cast<size_t>(index));
        // A remote-submix display other than the device's own screen is
        // always external, whatever the command says.
        info->type = (display > 0 && (devices & kDeviceRemoteSubmix) != 0) ? 1 : type;

        if (stack < 0) return 0;
        const unsigned int stackKey = static_cast<unsigned int>(stack);
        if (info->stacks.indexOfKey(stackKey) >= 0) return 0;
        if (info->stacks.size() >= kMaxStacksPerDisplay) {
            ALOGW("stack %d of display %d refused: the display has %zu stacks, the most kept",
                  stack, display, info->stacks.size());
            return 0;
        }
        std::unique_ptr<StackInfoDesc> record(new StackInfoDesc());
        info->stacks.add(stackKey, record.get());
        // NOLINTNEXTLINE(bugprone-unused-return-value): the map owns it now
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
            idCount -= idsOf(*info);
            delete info;
            displays.removeItemsAt(static_cast<size_t>(index));
        } else {
            ssize_t stackIndex = info->stacks.indexOfKey(static_cast<unsigned int>(stack));
            if (stackIndex >= 0) {
                idCount -= info->stacks.valueAt(static_cast<size_t>(stackIndex))->ids.size();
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
    const std::string original(logText(payload));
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

namespace {

using DisplayInfoDesc = AudioPolicyManagerUtil::DisplayInfoDesc;
using StackInfoDesc = AudioPolicyManagerUtil::StackInfoDesc;
using Displays = KeyedVector<unsigned int, DisplayInfoDesc*>;

// One display-change command as read: the four numbers, the id list in
// text order, and the two displays once both are known to be registered.
struct IdChange {
    int srcDisplay = 0;
    int srcStack = 0;
    int dstDisplay = 0;
    int dstStack = 0;
    std::vector<int32_t> ids;
    DisplayInfoDesc* source = nullptr;
    DisplayInfoDesc* destination = nullptr;
};

// What adding the ids found out, for the message.
struct IdAddition {
    StackInfoDesc* target = nullptr;
    bool wasEmpty = false;  // the destination stack held no ids before
    bool external = false;  // the destination display is of type 1 or 2
};

// Reads and checks the command; NO_ERROR with an empty list when nothing
// is to be moved.
int readIdChange(char* payload, const Displays& displays, IdChange& change) {
    if (debugLoggable()) ALOGD("display change ids: %s", logText(payload).c_str());
    if (payload == nullptr) return BAD_VALUE;

    char* fields[5];
    if (splitFields(payload, ":", fields, 5) < 5) return BAD_VALUE;
    change.srcDisplay = readInt32Or0(fields[0]);
    change.srcStack = readInt32Or0(fields[1]);
    change.dstDisplay = readInt32Or0(fields[2]);
    change.dstStack = readInt32Or0(fields[3]);
    ALOGD("src display: %d, stack: %d, dst display: %d, stack: %d", change.srcDisplay,
          change.srcStack, change.dstDisplay, change.dstStack);

    if (change.srcDisplay < 0 || change.dstDisplay < 0) {
        ALOGE("src or dst display is NOT reasonable: %d %d", change.srcDisplay, change.dstDisplay);
        return BAD_VALUE;
    }
    const ssize_t srcIndex = displays.indexOfKey(static_cast<unsigned int>(change.srcDisplay));
    const ssize_t dstIndex = displays.indexOfKey(static_cast<unsigned int>(change.dstDisplay));
    if (srcIndex < 0 || dstIndex < 0) {
        ALOGE("src or dst display is NOT existed: %d %d ", static_cast<int>(srcIndex),
              static_cast<int>(dstIndex));
        return BAD_VALUE;
    }
    if (change.srcStack == change.dstStack) return change.srcStack == -1 ? BAD_VALUE : NO_ERROR;
    if (change.dstStack == -1) return BAD_VALUE;
    change.source = displays.valueAt(static_cast<size_t>(srcIndex));
    change.destination = displays.valueAt(static_cast<size_t>(dstIndex));

    // The list field ends where my_strtok cut it.
    if (!readIds(fields[4], fields[4] + strlen(fields[4]), change.ids, kMaxIdsPerMessage)) {
        ALOGW("display change refused: more than %zu ids in one command", kMaxIdsPerMessage);
        return BAD_VALUE;
    }
    if (debugLoggable()) {
        for (int32_t id : change.ids) ALOGD(" Smart IDs: %d ", id);
    }
    return NO_ERROR;
}

// Takes the listed ids out of the source stack, or out of every stack of
// the source display but the destination, and counts them off idCount;
// false when the source stack is not registered.
bool takeOutIds(const IdChange& change, const IdMove& move, size_t& idCount) {
    DisplayInfoDesc* source = change.source;
    if (change.srcStack == -1) {
        for (size_t i = 0; i < source->stacks.size(); ++i) {
            if (source->stacks.keyAt(i) == static_cast<unsigned int>(change.dstStack)) continue;
            idCount -= takeOutListed(source->stacks.valueAt(i)->ids, move);
        }
        return true;
    }
    const ssize_t stackIndex =
        source->stacks.indexOfKey(static_cast<unsigned int>(change.srcStack));
    if (stackIndex < 0) {
        ALOGE("src stack is NOT found - %d", change.srcStack);
        return false;
    }
    idCount -= takeOutListed(source->stacks.valueAt(static_cast<size_t>(stackIndex))->ids, move);
    return true;
}

// Drops the ids the destination holds and adds the rest (or clears it),
// keeping idCount; refused when the registry would hold more than its bound.
int addIds(IdChange& change, IdMove& move, IdAddition& added, size_t& idCount) {
    DisplayInfoDesc* destination = change.destination;
    const ssize_t dIndex =
        destination->stacks.indexOfKey(static_cast<unsigned int>(change.dstStack));
    ALOGD("dIndex: %d", static_cast<int>(dIndex));
    if (dIndex < 0) {
        ALOGE("dst stack is NOT found - %d", change.dstStack);
        return BAD_VALUE;
    }
    StackInfoDesc* target = destination->stacks.valueAt(static_cast<size_t>(dIndex));
    added.target = target;

    // Ids the destination already holds do not join it again.
    change.ids.resize(move.dropHeld(change.ids.data(), change.ids.size(), target->ids.array(),
                                    target->ids.size()));
    if (change.ids.empty()) return NO_ERROR;

    if (change.ids.size() == 1 && change.ids[0] == -1) {
        ALOGD("clear ...");
        if (change.dstStack >= 0) {
            idCount -= target->ids.size();
            target->ids.clear();
        }
        return NO_ERROR;
    }
    added.wasEmpty = target->ids.isEmpty();
    added.external = isExternalType(destination->type);
    if (debugLoggable()) {
        for (int32_t id : change.ids) ALOGD("try to add: %d", id);
    }
    const size_t above =
        appendAboveZero(target->ids, change.ids.data(), change.ids.size(), kMaxIds - idCount);
    if (above > kMaxIds - idCount) {
        ALOGW("display change refused: %zu more ids would make more than %zu in the registry",
              above, kMaxIds);
        return BAD_VALUE;
    }
    idCount += above;
    return NO_ERROR;
}

// Whether key a comes before key b in the byte order in which
// AudioParameter::toString writes its pairs.
constexpr bool keyBefore(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

static_assert(keyBefore(kAudio, kDst) && keyBefore(kDst, kDstDisplay) &&
                  keyBefore(kDstDisplay, kOutput) && keyBefore(kOutput, kPids) &&
                  keyBefore(kPids, kSrc) && keyBefore(kSrc, kSrcDisplay) &&
                  keyBefore(kSrcDisplay, kStream),
              "the display-change message writes its pairs in the keys' order");

// Writes a message's pairs, in the order given, straight into one buffer.
class PairWriter {
public:
    explicit PairWriter(char* out) : mStart(out), mOut(out) {}
    template <size_t N>
    void pair(const char (&key)[N], int32_t value) {
        writeKey(key, N - 1);
        mOut += writeId(mOut, value);
    }
    template <size_t N>
    void pair(const char (&key)[N], const std::vector<int32_t>& ids) {
        writeKey(key, N - 1);
        for (size_t i = 0; i < ids.size(); ++i) {
            if (i > 0) *mOut++ = ',';
            mOut += writeId(mOut, ids[i]);
        }
    }
    // Ends the text; its length.
    size_t finish() {
        *mOut = '\0';
        return static_cast<size_t>(mOut - mStart);
    }

private:
    void writeKey(const char* key, size_t length) {
        if (mOut != mStart) *mOut++ = ';';
        memcpy(mOut, key, length);
        mOut += length;
        *mOut++ = '=';
    }
    char* const mStart;
    char* mOut;
};

// The display-change message, as AudioParameter would write it from the
// same pairs (in the keys' order), written once into the message's own
// buffer.
void sendIdChange(AudioPolicyClientInterface* client, const IdChange& change,
                  const IdAddition& added, unsigned int devices, int output) {
    const bool routed = added.external && (devices & kExternalDeviceMask) != 0;
    // Room for every key and "=" or ";", every number at its longest, and
    // the terminator: the platform's unlockBuffer ends the text only when
    // its length changes.
    constexpr size_t kKeysRoom = 8 * (sizeof(kSrcDisplay) + 1) + 1;
    String8 message;
    char* const buffer = message.lockBuffer(kKeysRoom + (change.ids.size() + 7) * (kMaxIdText + 1));
    if (buffer == nullptr) return;
    PairWriter out(buffer);
    out.pair(kAudio, 1);
    out.pair(kDst, change.dstStack);
    out.pair(kDstDisplay, change.dstDisplay);
    if (routed && added.wasEmpty && output != -1) out.pair(kOutput, output);
    out.pair(kPids, change.ids);
    out.pair(kSrc, change.srcStack);
    out.pair(kSrcDisplay, change.srcDisplay);
    if (routed && added.target->ids.isEmpty()) out.pair(kStream, kStreamValue);
    message.unlockBuffer(out.finish());
    client->setParameters(0, message, 0);
}

}  // namespace

// A display change reads as its steps: read the command (readIdChange),
// take the ids out of the source (takeOutIds), add them to the destination
// (addIds) and tell the mixer (sendIdChange). Each step that rejects the
// command returns -22; the removal stays done once it is made.
int AudioPolicyManagerUtil::handleDisplayIDChange(unsigned int /*device*/,
                                                  audio_policy_dev_state_t state, char* payload,
                                                  unsigned int devices, int output) {
    IdChange change;
    const int status = readIdChange(payload, displays, change);
    if (status != NO_ERROR) return status;
    if (state != AUDIO_POLICY_DEVICE_STATE_AVAILABLE || change.ids.empty()) return NO_ERROR;

    IdMove move;
    move.setList(change.ids.data(), change.ids.size());
    if (!takeOutIds(change, move, idCount)) return BAD_VALUE;

    IdAddition added;
    const int addStatus = addIds(change, move, added, idCount);
    if (addStatus != NO_ERROR || change.ids.empty()) return addStatus;
    sendIdChange(clientInterface, change, added, devices, output);
    return NO_ERROR;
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
    std::string text;
    text.append("Smart Audio Info: \n");
    for (size_t i = 0; i < displays.size(); ++i) {
        const DisplayInfoDesc* display = displays.valueAt(i);
        appendDumpLine(text, "display - %d type - %d\n", static_cast<int>(displays.keyAt(i)),
                       display->type);
        for (size_t j = 0; j < display->stacks.size(); ++j) {
            const StackInfoDesc* stack = display->stacks.valueAt(j);
            appendDumpLine(text, " stack %d muted: %d\n",
                           static_cast<int>(display->stacks.keyAt(j)), stack->muted ? 1 : 0);
            if (stack->ids.isEmpty()) {
                text.append("    ids is empty\n");
                continue;
            }
            for (size_t k = 0; k < stack->ids.size(); ++k)
                appendDumpLine(text, "    %d - %d \n", static_cast<int>(k),
                               static_cast<int>(stack->ids[k]));
        }
    }
    // A failed write ends the dump: the descriptor would refuse the rest too.
    writeFully(fd, text.data(), text.size());
    return 0;
}

int AudioPolicyManagerUtil::checkSmartID(unsigned int* first, unsigned int* second,
                                         unsigned int* pid) {
    return untagSmartID(first, second, pid, kPolicySecondOwnBits);
}

}  // namespace android
