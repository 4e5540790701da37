#include "audio/mixer/internal/SmartMessage.h"

#include <string.h>

#include "audio/common/internal/SmartAudioKeys.h"

namespace android {

namespace {

struct KeyName {
    const char* text;
    size_t length;
};

template <size_t N>
constexpr KeyName name(const char (&text)[N]) {
    return KeyName{text, N - 1};
}

// In the order of SmartMessage::Key.
constexpr KeyName kNames[SmartMessage::kKeyCount] = {
    name(kAudio),        name(kDisplay),    name(kMuteScreen), name(kMute), name(kCreateScreen),
    name(kRemoveScreen), name(kSrcDisplay), name(kDstDisplay), name(kSrc),  name(kDst),
    name(kPids),         name(kOutput),     name(kStream),
};

// Every key starts with this; a segment without it is none of them.
constexpr char kPrefix[] = "smart";
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;

}  // namespace

SmartMessage::SmartMessage(const String8& message) { read(message.c_str()); }

void SmartMessage::read(const char* text) {
    for (int key = 0; key < kKeyCount; ++key) {
        mValues[key] = nullptr;
        mEnds[key] = nullptr;
    }
    const char* end = text + strlen(text);
    for (const char* segment = text; segment < end;) {
        const char* stop =
            static_cast<const char*>(memchr(segment, ';', static_cast<size_t>(end - segment)));
        if (stop == nullptr) stop = end;
        const size_t length = static_cast<size_t>(stop - segment);
        if (length > kPrefixLength && memcmp(segment, kPrefix, kPrefixLength) == 0) {
            const char* eq = static_cast<const char*>(memchr(segment, '=', length));
            const char* keyEnd = eq != nullptr ? eq : stop;
            const size_t keyLength = static_cast<size_t>(keyEnd - segment);
            for (int key = 0; key < kKeyCount; ++key) {
                if (kNames[key].length == keyLength &&
                    memcmp(kNames[key].text + kPrefixLength, segment + kPrefixLength,
                           keyLength - kPrefixLength) == 0) {
                    mValues[key] = eq != nullptr ? eq + 1 : stop;
                    mEnds[key] = stop;
                    break;
                }
            }
        }
        segment = stop + 1;
    }
}

bool SmartMessage::get(Key key, const char** begin, const char** end) const {
    if (mValues[key] == nullptr) return false;
    *begin = mValues[key];
    *end = mEnds[key];
    return true;
}

}  // namespace android
