#include "audio/common/AudioParameter.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "audio/common/internal/NumberReader.h"

namespace android {

const char* const AudioParameter::keyRouting = "routing";
const char* const AudioParameter::keySamplingRate = "sampling_rate";
const char* const AudioParameter::keyFormat = "format";
const char* const AudioParameter::keyChannels = "channels";
const char* const AudioParameter::keyFrameCount = "frame_count";
const char* const AudioParameter::keyInputSource = "input_source";
const char* const AudioParameter::keyScreenState = "screen_state";
const char* const AudioParameter::keyDevShutdown = "dev_shutdown";

AudioParameter::AudioParameter() = default;

AudioParameter::AudioParameter(const String8& keyValuePairs) : mKeyValuePairs(keyValuePairs) {
    // Segments are the runs of bytes between ";" up to the first NUL, exactly
    // the tokens strtok_r would give; scanning in place spares a copy.
    const char* text = mKeyValuePairs.c_str();
    const size_t length = strlen(text);
    const char* end = text + length;
    size_t segments = 1;
    for (const char* p = text;
         (p = static_cast<const char*>(memchr(p, ';', static_cast<size_t>(end - p)))); ++p)
        ++segments;
    mParameters.setCapacity(segments);

    for (const char* segment = text; segment < end;) {
        const char* stop =
            static_cast<const char*>(memchr(segment, ';', static_cast<size_t>(end - segment)));
        if (stop == nullptr) stop = end;
        if (stop > segment) {
            const char* eq =
                static_cast<const char*>(memchr(segment, '=', static_cast<size_t>(stop - segment)));
            if (eq == nullptr) {
                mParameters.add(String8(segment, static_cast<size_t>(stop - segment)), String8());
            } else {
                mParameters.add(String8(segment, static_cast<size_t>(eq - segment)),
                                String8(eq + 1, static_cast<size_t>(stop - eq - 1)));
            }
        }
        segment = stop + 1;
    }
}

AudioParameter::~AudioParameter() { mParameters.clear(); }

String8 AudioParameter::toString() {
    // The length is known before writing, so the text is written in place
    // into one buffer of that size and its terminator. The platform's
    // unlockBuffer ends the text only when the length changes, so one byte
    // more is locked than the text needs.
    const size_t count = mParameters.size();
    size_t length = count > 0 ? count * 2 - 1 : 0;
    for (size_t i = 0; i < count; ++i)
        length += mParameters.keyAt(i).length() + mParameters.valueAt(i).length();
    String8 text;
    char* out = text.lockBuffer(length + 1);
    for (size_t i = 0; i < count; ++i) {
        const String8& key = mParameters.keyAt(i);
        const String8& value = mParameters.valueAt(i);
        memcpy(out, key.c_str(), key.length());
        out += key.length();
        *out++ = '=';
        memcpy(out, value.c_str(), value.length());
        out += value.length();
        if (i + 1 < count) *out++ = ';';
    }
    *out = '\0';
    text.unlockBuffer(length);
    return text;
}

status_t AudioParameter::add(const String8& key, const String8& value) {
    ssize_t index = mParameters.indexOfKey(key);
    if (index < 0) {
        mParameters.add(key, value);
        return NO_ERROR;
    }
    mParameters.replaceValueAt(static_cast<size_t>(index), value);
    return ALREADY_EXISTS;
}

status_t AudioParameter::addInt(const String8& key, int value) {
    char text[12];
    int n = snprintf(text, sizeof(text), "%d", value);
    if (n <= 0) return BAD_VALUE;
    return add(key, String8(text));
}

status_t AudioParameter::addFloat(const String8& key, float value) {
    // The stored text is at most 22 characters when that cut drops only
    // fractional digits; a value whose integer part is longer keeps all of
    // its integer digits (and loses the fraction), so the text never names
    // another number.
    char text[64];
    int n = snprintf(text, sizeof(text), "%.10f", static_cast<double>(value));
    if (n <= 0) return BAD_VALUE;
    size_t length =
        static_cast<size_t>(n) < sizeof(text) ? static_cast<size_t>(n) : sizeof(text) - 1;
    const size_t kMaxLength = 22;
    if (length > kMaxLength) {
        const char* point = strchr(text, '.');
        size_t integerLength = point ? static_cast<size_t>(point - text) : length;
        length = integerLength > kMaxLength ? integerLength : kMaxLength;
    }
    return add(key, String8(text, length));
}

status_t AudioParameter::remove(const String8& key) {
    return mParameters.removeItem(key) >= 0 ? NO_ERROR : BAD_VALUE;
}

status_t AudioParameter::get(const String8& key, String8& value) {
    ssize_t index = mParameters.indexOfKey(key);
    if (index < 0) return BAD_VALUE;
    value = mParameters.valueAt(static_cast<size_t>(index));
    return NO_ERROR;
}

status_t AudioParameter::getInt(const String8& key, int& value) {
    value = 0;
    ssize_t index = mParameters.indexOfKey(key);
    if (index < 0) return BAD_VALUE;
    int32_t number = 0;
    if (!readInt32(mParameters.valueAt(static_cast<size_t>(index)).c_str(), &number))
        return INVALID_OPERATION;
    value = number;
    return NO_ERROR;
}

status_t AudioParameter::getFloat(const String8& key, float& value) {
    value = 0.0f;
    ssize_t index = mParameters.indexOfKey(key);
    if (index < 0) return BAD_VALUE;
    // strtof accepts what sscanf("%f") does and is defined for every input:
    // out-of-range values give infinity or zero instead of undefined behaviour.
    const char* text = mParameters.valueAt(static_cast<size_t>(index)).c_str();
    char* end = nullptr;
    float number = strtof(text, &end);
    if (end == text) return INVALID_OPERATION;
    value = number;
    return NO_ERROR;
}

status_t AudioParameter::getAt(unsigned int index, String8& key, String8& value) {
    if (index >= mParameters.size()) return BAD_VALUE;
    key = mParameters.keyAt(index);
    value = mParameters.valueAt(index);
    return NO_ERROR;
}

}  // namespace android
