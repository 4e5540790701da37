// The keys of a multi-display audio message that the mixer reads, found in
// one scan of the text and read where they stand.
//
// The text is read by AudioParameter's rules: it ends at its first zero
// byte, splits at ";" (empty segments vanish), the bytes before the first
// "=" of a segment are its key and the rest its value, and the last value
// of a repeated key holds. Numbers are read as AudioParameter::getInt reads
// them (readInt32: a key without a number counts as absent for a step).
//
//   SmartMessage m(String8("smartaudio=1;smartdisplay=2;smartmute=x"));
//   m.getInt(SmartMessage::kDisplay, &v);   // true, v = 2
//   m.getInt(SmartMessage::kMute, &v);      // false: no number
//   m.has(SmartMessage::kMute);             // true
//
// The object points into the text it was given, which must outlive it and
// stay unchanged; read() scans another text in the same object.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <utils/String8.h>

#include "audio/common/internal/NumberReader.h"

namespace android {

class SmartMessage {
public:
    enum Key {
        kAudio,
        kDisplay,
        kMuteScreen,
        kMute,
        kCreateScreen,
        kRemoveScreen,
        kSrcDisplay,
        kDstDisplay,
        kSrc,
        kDst,
        kPids,
        kOutput,
        kStream,
        kKeyCount
    };

    // No keys, as for the empty text.
    SmartMessage() = default;
    explicit SmartMessage(const String8& text);
    SmartMessage(const SmartMessage&) = delete;
    SmartMessage& operator=(const SmartMessage&) = delete;

    // Forgets what an earlier scan found and scans text (zero-terminated).
    void read(const char* text);

    // Whether the key is present (with any value, the empty one included).
    bool has(Key key) const { return mValues[key] != nullptr; }
    // True with the number stored when the key is present with a number;
    // false, leaving *value alone, otherwise.
    // Inline: a message is asked for a dozen keys, most of them absent.
    bool getInt(Key key, int32_t* value) const {
        // A value ends at ";" or at the end of the text; neither can be
        // part of a number, so it is read where it stands.
        const char* stop = nullptr;
        return mValues[key] != nullptr && readInt32At(mValues[key], value, &stop);
    }
    // The key's value, [*begin, *end); false when the key is absent.
    bool get(Key key, const char** begin, const char** end) const;

private:
    const char* mValues[kKeyCount] = {};
    const char* mEnds[kKeyCount] = {};
};

}  // namespace android
