// The audio services around the library, as the host tool plays them: one
// AudioPolicyManagerUtil whose client interface hands every message to one
// AudioFlingerUtil the way the mixer service does (setParameters, then for
// each playback thread isSmartAudioParameters, prepareThreadSetParameters,
// the questions for each of its tracks, endThreadSetParameters), printing
// every message and decision.
#pragma once

#include <AudioPolicyInterface.h>

#include <map>
#include <string>
#include <vector>

#include <utils/StrongPointer.h>

#include "Output.h"
#include "audio/mixer/AudioFlingerUtil.h"
#include "audio/policy/AudioPolicyManagerUtil.h"

namespace nbhost {

class AudioReplay : private android::AudioPolicyClientInterface {
public:
    explicit AudioReplay(Output& out);
    ~AudioReplay() override;

    struct Track {
        uint32_t pid;
        int stream;
        int output;
    };

    // The context of the event being replayed, for the records it prints.
    void setLine(int line) { mLine = line; }

    // A device-connection report to the policy side (address may be null).
    void report(unsigned int device, int state, const char* address, unsigned int devices,
                int output);
    void addThread(int thread);
    void addTrack(int thread, const Track& track);
    void screenMute(uint32_t pid);
    void dump(bool policy, bool mixer);

private:
    // The client interface: the policy side's messages arrive here.
    void setParameters(audio_io_handle_t ioHandle, const android::String8& keyValuePairs,
                       int delayMs) override;

    Output& mOut;
    int mLine = 0;
    android::sp<android::AudioFlingerUtil> mMixer;
    android::AudioPolicyManagerUtil mPolicy;
    std::map<int, std::vector<Track>> mThreads;  // playback threads and their tracks
};

}  // namespace nbhost
