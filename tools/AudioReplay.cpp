#include "AudioReplay.h"

#include "DumpText.h"

namespace nbhost {

namespace {

const char* yesNo(int answer) { return answer ? "yes" : "no"; }

std::string withoutFinalNewline(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

AudioReplay::AudioReplay(Output& out)
    : mOut(out), mMixer(new android::AudioFlingerUtil()), mPolicy(this) {}

AudioReplay::~AudioReplay() = default;

void AudioReplay::report(unsigned int device, int state, const char* address, unsigned int devices,
                         int output) {
    std::string shown = address ? "\"" + std::string(address) + "\"" : "(null)";
    std::string text = "report device " + std::to_string(device) + " state " +
                       std::to_string(state) + " address " + shown + " devices " +
                       std::to_string(devices) + " output " + std::to_string(output);
    mOut.record(text, {{"kind", "report"},
                       {"line", mLine},
                       {"device", device},
                       {"state", state},
                       {"address", address ? nlohmann::json(address) : nlohmann::json(nullptr)},
                       {"devices", devices},
                       {"output", output}});
    int result = mPolicy.setDeviceConnectionState(
        device, static_cast<audio_policy_dev_state_t>(state), address, devices, output);
    mOut.record("  result " + std::to_string(result),
                {{"kind", "result"}, {"line", mLine}, {"result", result}});
}

void AudioReplay::setParameters(audio_io_handle_t ioHandle, const android::String8& keyValuePairs,
                                int delayMs) {
    const std::string text = keyValuePairs.c_str();
    int applied = mMixer->setParameters(keyValuePairs);
    mOut.record("  message \"" + text + "\" (io " + std::to_string(ioHandle) + ", delay " +
                    std::to_string(delayMs) + " ms) -> mixer " + std::to_string(applied),
                {{"kind", "message"},
                 {"line", mLine},
                 {"text", text},
                 {"io", ioHandle},
                 {"delay", delayMs},
                 {"mixer", applied}});

    for (const auto& [thread, tracks] : mThreads) {
        if (!mMixer->isSmartAudioParameters(keyValuePairs)) {
            mOut.record(
                "    thread " + std::to_string(thread) + ": not a multi-display message",
                {{"kind", "thread"}, {"line", mLine}, {"thread", thread}, {"smart", false}});
            continue;
        }
        mMixer->prepareThreadSetParameters(thread, keyValuePairs);
        int invalidateAny = mMixer->shouldInvalidateTracks(thread);
        int mute = mMixer->shouldMute(thread);
        mOut.record("    thread " + std::to_string(thread) + ": invalidate tracks " +
                        yesNo(invalidateAny) + ", mute change " + yesNo(mute),
                    {{"kind", "thread"},
                     {"line", mLine},
                     {"thread", thread},
                     {"smart", true},
                     {"invalidateTracks", invalidateAny == 1},
                     {"muteChange", mute == 1}});
        for (const Track& track : tracks) {
            int invalidate =
                mMixer->shouldInvalidateTrack(thread, track.pid, track.stream, track.output);
            int muted = mMixer->isScreenMute(track.pid);
            mOut.record("      track pid " + std::to_string(track.pid) + " stream " +
                            std::to_string(track.stream) + " output " +
                            std::to_string(track.output) + ": invalidate " + yesNo(invalidate) +
                            ", muted " + yesNo(muted),
                        {{"kind", "track"},
                         {"line", mLine},
                         {"thread", thread},
                         {"pid", track.pid},
                         {"stream", track.stream},
                         {"output", track.output},
                         {"invalidate", invalidate == 1},
                         {"muted", muted == 1}});
        }
        mMixer->endThreadSetParameters(thread);
    }
}

void AudioReplay::addThread(int thread) { mThreads[thread]; }

void AudioReplay::addTrack(int thread, const Track& track) { mThreads[thread].push_back(track); }

void AudioReplay::screenMute(uint32_t pid) {
    int muted = mMixer->isScreenMute(pid);
    mOut.record("mute query pid " + std::to_string(pid) + ": " + (muted ? "muted" : "not muted"),
                {{"kind", "muteQuery"}, {"line", mLine}, {"pid", pid}, {"muted", muted == 1}});
}

void AudioReplay::dump(bool policy, bool mixer) {
    if (policy) {
        std::string text = dumpText([this](int fd) { mPolicy.dump(fd); });
        mOut.record("policy dump:\n" + withoutFinalNewline(text),
                    {{"kind", "dump"}, {"line", mLine}, {"side", "policy"}, {"text", text}});
    }
    if (mixer) {
        std::string text = dumpText([this](int fd) { mMixer->dump(fd); });
        mOut.record("mixer dump:\n" + withoutFinalNewline(text),
                    {{"kind", "dump"}, {"line", mLine}, {"side", "mixer"}, {"text", text}});
    }
}

}  // namespace nbhost
