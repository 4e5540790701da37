// What the audio policy service offers the policy code it hosts. Of the
// service's client interface this stand-in keeps only setParameters, the
// one call the library makes: it hands a parameter text to an audio io
// handle (0: the whole audio system).
#pragma once

#include <system/audio.h>
#include <system/audio_policy.h>
#include <utils/String8.h>

namespace android {

class AudioPolicyClientInterface {
public:
    virtual ~AudioPolicyClientInterface() {}

    virtual void setParameters(audio_io_handle_t ioHandle, const String8& keyValuePairs,
                               int delayMs = 0) = 0;
};

}  // namespace android
