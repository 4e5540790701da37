// The audio services around the library, as the host tool plays them: one
// AudioPolicyManagerUtil whose client interface hands every message to one
// AudioFlingerUtil the way the mixer service does (setParameters, then for
// each playback thread isSmartAudioParameters, prepareThreadSetParameters,
// the questions for each of its tracks, endThreadSetParameters), printing
// every message and decision with the reason for it.
//
// After every message both registries are read back through their dump
// texts (the only view of them the library gives) and compared: a text
// equal byte for byte to the one read before holds the same registry and is
// not read again, and registries that did not change since the last
// comparison give the same differences. Where the
// policy's registry and the mixer's mirror hold the same fact differently,
// a difference ("drift") is printed when it appears, when it changes and
// when it ends. Each pid's place and mute state over time goes into the
// history, for the timeline and the page.
#pragma once

#include <AudioPolicyInterface.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <utils/StrongPointer.h>

#include "DumpBuffer.h"
#include "DumpReader.h"
#include "Output.h"
#include "Registry.h"
#include "ReplayHistory.h"
#include "audio/mixer/AudioFlingerUtil.h"
#include "audio/policy/AudioPolicyManagerUtil.h"

namespace nbhost {

class AudioReplay : private android::AudioPolicyClientInterface {
public:
    AudioReplay(Output& out, ReplayHistory& history);
    ~AudioReplay() override;

    struct Track {
        uint32_t pid;
        int stream;
        int output;
    };

    // The source of the event being replayed: its line and, for a device
    // log, its timestamp (empty when none).
    void setSource(int line, const std::string& time, double seconds);

    // A device-connection report to the policy side (address may be null).
    void report(unsigned int device, int state, const char* address, unsigned int devices,
                int output);
    void addThread(int thread);
    void addTrack(int thread, const Track& track);
    void screenMute(uint32_t pid);
    void externalAllowed(uint32_t devices);
    void getOutput(int pid, int output, int stream);
    void property(const std::string& key, const std::string& value);
    void dump(bool policy, bool mixer);
    // The services restarted (a second boot in one capture, a new pid of
    // the policy service, the clock going back): fresh registries, with
    // the reason said.
    void restart(const std::string& why);
    // Sets the registries to a policy dump (read from from) with the
    // commands that build it, before a capture that starts mid-state.
    void seed(const Registry& policy, const std::string& from);
    // A line that could not be used, for the history (Output prints it).
    void noteError(const std::string& what);

    // The registries as last read back from the library.
    const Registry& policyNow() const { return mPolicyNow; }
    const Registry& mixerNow() const { return mMixerNow; }

    // The closing records: the timeline per pid (when asked), the
    // differences still open, and the summary.
    void finish(bool timeline, int events, int errors);

private:
    // The client interface: the policy side's messages arrive here.
    void setParameters(audio_io_handle_t ioHandle, const android::String8& keyValuePairs,
                       int delayMs) override;

    android::AudioPolicyClientInterface* client();
    // One side's dump as last read: its text, and what could not be read
    // in it ("" when it was read).
    struct DumpView {
        DumpBuffer buffer;
        std::string text;
        bool read = false;
        std::string error;
    };
    // Dumps one side into now. Returns whether its registry changed; when
    // it did and previous is given, the registry before goes there.
    bool readSide(DumpReader::Side side, Registry& now, Registry* previous = nullptr);
    size_t addEvent(const std::string& kind, const std::string& text,
                    const std::string& reason = "", std::vector<uint32_t> pids = {});
    void compareAndRecord();
    // Says (once per boot) when a command needs a display or stack that was
    // never registered since the capture began: the capture started mid-state.
    void checkMidState(unsigned int device, int state, const char* address);
    void updatePids(size_t event);
    // A record's common fields (kind, line, time) and, with, its own.
    Json::Value base(const char* kind) const;
    Json::Value with(const char* kind, JsonFields fields) const;
    // "line 7 [12-31 09:14:07.733]: ", the source of a top-level record.
    std::string where() const;

    Output& mOut;
    ReplayHistory& mHistory;
    int mLine = 0;
    std::string mTime;
    double mSeconds = -1;
    android::sp<android::AudioFlingerUtil> mMixer;
    std::unique_ptr<android::AudioPolicyManagerUtil> mPolicy;
    std::map<int, std::vector<Track>> mThreads;  // playback threads and their tracks
    Registry mPolicyNow, mMixerNow;              // as last read back
    DumpView mPolicyView, mMixerView;
    // Counts the changes of the two registries read back: the differences
    // and the pids' states need working out again only after one.
    uint64_t mChanges = 0, mComparedAt = 0, mPidsAt = 0;
    std::map<std::string, Difference> mOpen;  // differences open now, by key
    std::set<uint32_t> mAffected;             // pids placed, muted or invalidated
    // Every display (stack UINT32_MAX) and stack registered since the start.
    std::set<std::pair<uint32_t, uint32_t>> mSeen;
    bool mMidStateSaid = false;
    bool mMessageSent = false;
    size_t mReportEvent = 0;
};

}  // namespace nbhost
