// The mixer's one-scan reading of a message gives, for every key it reads,
// what AudioParameter's get and getInt give.
#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/common/AudioParameter.h"
#include "audio/common/internal/SmartAudioKeys.h"
#include "audio/mixer/internal/SmartMessage.h"

using android::AudioParameter;
using android::SmartMessage;
using android::String8;

namespace {

const char* const kKeyNames[SmartMessage::kKeyCount] = {
    android::kAudio,        android::kDisplay,      android::kMuteScreen, android::kMute,
    android::kCreateScreen, android::kRemoveScreen, android::kSrcDisplay, android::kDstDisplay,
    android::kSrc,          android::kDst,          android::kPids,       android::kOutput,
    android::kStream,
};

TEST(SmartMessage, ReadsEveryKeyAsAudioParameterDoes) {
    const std::string texts[] = {
        "", ";;;", "smartaudio=1;smartcreatescreen=3;smartdisplay=2",
        "smartaudio=1;smartdst=7;smartdstdisplay=1;smartoutput=13;smartpids=812,815;smartsrc=3;"
        "smartsrcdisplay=0;smartstream=11",
        "smartdisplay=2;smartmute=abc;smartmutescreen= 3x",
        "smartaudio=1;smartaudio=0",                                     // the last value holds
        "smartaudio=0;;smartaudio=+7;",                                  // empty segments vanish
        "smartmute;smartpids;smartsrc=",                                 // no "=" or an empty value
        "smartdst=a=5;smartsrc==3",                                      // "=" in the value
        "smart=1;smartaudi=1;smartaudioo=1;smartaudio =1;Smartaudio=1",  // near misses
        // Every key with its last byte changed.
        "smartaudix=1;smartdisplaz=2;smartmutescreeo=3;smartmutf=1;smartcreatescreeo=4;"
        "smartremovescreeo=5;smartsrcdisplaz=6;smartdstdisplaz=7;smartsrd=8;smartdsu=9;"
        "smartpidt=10;smartoutpuu=11;smartstreao=12",
        "smartdisplay=99999999999;smartsrc=-99999999999", "smartpids=,,5,,;smartaudio=1",
        std::string("smartaudio=1\0smartmute=1", 24),  // the text ends at a zero byte
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const String8 string(text.c_str());
        SmartMessage message(string);
        AudioParameter param(string);
        for (int key = 0; key < SmartMessage::kKeyCount; ++key) {
            SCOPED_TRACE(kKeyNames[key]);
            const auto k = static_cast<SmartMessage::Key>(key);
            String8 value;
            const bool present = param.get(String8(kKeyNames[key]), value) == 0;
            EXPECT_EQ(present, message.has(k));
            const char* begin = nullptr;
            const char* end = nullptr;
            EXPECT_EQ(present, message.get(k, &begin, &end));
            if (present) {
                EXPECT_EQ(std::string(value.c_str()), std::string(begin, end));
            }

            int expected = 0;
            const bool number = param.getInt(String8(kKeyNames[key]), expected) == 0;
            int32_t actual = -12345;
            EXPECT_EQ(number, message.getInt(k, &actual));
            EXPECT_EQ(number ? expected : -12345, actual);
        }
    }
}

}  // namespace
