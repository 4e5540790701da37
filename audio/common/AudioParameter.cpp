#include "audio/common/AudioParameter.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "audio/common/internal/NumberReader.h"

namespace android {

namespace {

// One "key=value" segment of a text being parsed, as views into the text.
struct Segment {
    uint64_t head;  // the key's first 8 bytes, big-endian, zeros past its end
    const char* key;
    size_t keyLength;
    const char* value;
    size_t valueLength;
    size_t position;  // among the text's segments
};

constexpr size_t kHeadBytes = sizeof(uint64_t);

uint64_t headOf(const char* key, size_t length) {
    unsigned char bytes[kHeadBytes] = {};
    memcpy(bytes, key, std::min(length, kHeadBytes));
    uint64_t head = 0;
    for (unsigned char byte : bytes) head = (head << 8) | byte;
    return head;
}

// strcmp's order of two keys (String8's order): bytes compare as unsigned
// values, and a key sorts before every longer key that starts with it. Keys
// hold no NUL byte (the text ends at its first one), so the zeros that pad
// a short key's head sort it before every longer key with the same start,
// and equal heads with a key shorter than 8 bytes mean equal keys; only keys
// alike in their first 8 bytes are compared further.
int compareKeys(const Segment& a, const Segment& b) {
    if (a.head != b.head) return a.head < b.head ? -1 : 1;
    if (a.keyLength <= kHeadBytes || b.keyLength <= kHeadBytes)
        return a.keyLength < b.keyLength ? -1 : (a.keyLength > b.keyLength ? 1 : 0);
    const size_t common = std::min(a.keyLength, b.keyLength) - kHeadBytes;
    const int byBytes = memcmp(a.key + kHeadBytes, b.key + kHeadBytes, common);
    if (byBytes != 0) return byBytes;
    return a.keyLength < b.keyLength ? -1 : (a.keyLength > b.keyLength ? 1 : 0);
}

// Fills an empty list with the segments' pairs: the result is that of
// adding them one by one in text order (the last value of a repeated key
// wins), but the pairs are sorted first and each one is added at the end of
// the list, so a text of n pairs costs O(n log n) whatever the order of its
// keys. (Adding in text order inserts each key at its sorted place, which
// costs O(n^2) when the keys arrive in descending order.)
void addSorted(KeyedVector<String8, String8>& pairs, Segment* segments, size_t count) {
    bool ascending = true;
    for (size_t i = 1; i < count && ascending; ++i)
        ascending = compareKeys(segments[i - 1], segments[i]) < 0;
    if (!ascending) {
        // Equal keys stay in text order, so the last of each run is the
        // value that wins.
        std::sort(segments, segments + count, [](const Segment& a, const Segment& b) {
            const int order = compareKeys(a, b);
            return order != 0 ? order < 0 : a.position < b.position;
        });
    }
    pairs.setCapacity(count);
    for (size_t i = 0; i < count; ++i) {
        // Keys in strictly ascending order never repeat (the common case: a
        // text that toString wrote).
        if (!ascending && i + 1 < count && compareKeys(segments[i], segments[i + 1]) == 0) continue;
        const Segment& s = segments[i];
        pairs.add(String8(s.key, s.keyLength), String8(s.value, s.valueLength));
    }
}

}  // namespace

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
    // the tokens strtok_r would give; they are read in place as views. A
    // message's few views stay on the stack; a longer text moves them to the
    // heap.
    constexpr size_t kLocalSegments = 32;
    Segment local[kLocalSegments];
    std::vector<Segment> heap;
    Segment* segments = local;
    size_t count = 0;

    const char* text = mKeyValuePairs.c_str();
    const char* end = text + strlen(text);
    for (const char* key = text; key < end;) {
        const char* p = static_cast<const char*>(memchr(key, ';', static_cast<size_t>(end - key)));
        if (p == nullptr) p = end;
        const char* eq = static_cast<const char*>(memchr(key, '=', static_cast<size_t>(p - key)));
        if (p > key) {
            if (count == kLocalSegments && heap.empty()) {
                heap.assign(local, local + kLocalSegments);
                segments = nullptr;
            }
            Segment s;
            s.key = key;
            s.position = count;
            if (eq == nullptr) {
                s.keyLength = static_cast<size_t>(p - key);
                s.value = p;
                s.valueLength = 0;
            } else {
                s.keyLength = static_cast<size_t>(eq - key);
                s.value = eq + 1;
                s.valueLength = static_cast<size_t>(p - eq - 1);
            }
            s.head = headOf(s.key, s.keyLength);
            if (segments != nullptr) {
                segments[count] = s;
            } else {
                heap.push_back(s);
            }
            ++count;
        }
        key = p + 1;
    }
    addSorted(mParameters, segments != nullptr ? segments : heap.data(), count);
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
    float number = 0.0f;
    if (!readFloat(mParameters.valueAt(static_cast<size_t>(index)).c_str(), &number))
        return INVALID_OPERATION;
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
