// The mixer side: the mute query over a full registry against a flat scan,
// the move of N ids by one display-change message (per-id time at N = 4096
// against N = 64), and one whole per-thread cycle per message.
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include <utils/String8.h>
#include <utils/StrongPointer.h>

#include <benchmark/benchmark.h>

#include "Ratios.h"
#include "audio/common/AudioParameter.h"
#include "audio/common/internal/SmartAudioKeys.h"
#include "audio/mixer/AudioFlingerUtil.h"

namespace {

using android::AudioFlingerUtil;
using android::AudioParameter;
using android::sp;
using android::String8;
namespace keys = android::smartaudio;

// Ids first..first+count-1 joined by ",".
std::string idList(uint32_t first, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += std::to_string(first + i);
    }
    return text;
}

// A message as the policy side writes it: the pairs added, then toString.
String8 createScreen(int display, int stack) {
    AudioParameter message;
    message.addInt(String8(keys::kAudio), 1);
    message.addInt(String8(keys::kDisplay), display);
    message.addInt(String8(keys::kCreateScreen), stack);
    return message.toString();
}

String8 removeScreen(int display, int stack) {
    AudioParameter message;
    message.addInt(String8(keys::kAudio), 1);
    message.addInt(String8(keys::kDisplay), display);
    message.addInt(String8(keys::kRemoveScreen), stack);
    return message.toString();
}

String8 muteScreen(int display, int stack, int mute) {
    AudioParameter message;
    message.addInt(String8(keys::kAudio), 1);
    message.addInt(String8(keys::kDisplay), display);
    message.addInt(String8(keys::kMuteScreen), stack);
    message.addInt(String8(keys::kMute), mute);
    return message.toString();
}

String8 displayChange(int srcDisplay, int srcStack, int dstDisplay, int dstStack,
                      const std::string& pids) {
    AudioParameter message;
    message.addInt(String8(keys::kAudio), 1);
    message.add(String8(keys::kPids), String8(pids.c_str(), pids.size()));
    message.addInt(String8(keys::kSrcDisplay), srcDisplay);
    message.addInt(String8(keys::kDstDisplay), dstDisplay);
    message.addInt(String8(keys::kSrc), srcStack);
    message.addInt(String8(keys::kDst), dstStack);
    return message.toString();
}

// A display that no message registers: a move "from" it only appends.
constexpr int kNoDisplay = 999;

// ---- isScreenMute over 32 displays x 8 stacks x 16 ids ----------------------

constexpr int kDisplays = 32;
constexpr int kStacks = 8;
constexpr int kIdsPerStack = 16;
constexpr uint32_t kFirstId = 10000;
constexpr uint32_t kAbsentId = 7;

// The registry of the mute benchmark, built through messages; the last
// stack is muted. flat gets the same ids in the order the query walks them.
sp<AudioFlingerUtil> fullRegistry(std::vector<uint32_t>* flat) {
    sp<AudioFlingerUtil> util = new AudioFlingerUtil();
    uint32_t next = kFirstId;
    for (int d = 0; d < kDisplays; ++d) {
        for (int s = 0; s < kStacks; ++s) {
            util->setParameters(createScreen(d, s));
            util->setParameters(displayChange(kNoDisplay, 0, d, s, idList(next, kIdsPerStack)));
            for (int i = 0; i < kIdsPerStack; ++i) flat->push_back(next + static_cast<uint32_t>(i));
            next += kIdsPerStack;
        }
    }
    util->setParameters(muteScreen(kDisplays - 1, kStacks - 1, 1));
    return util;
}

void BM_ScreenMute_Ours(benchmark::State& state) {
    std::vector<uint32_t> flat;
    sp<AudioFlingerUtil> util = fullRegistry(&flat);
    if (util->isScreenMute(flat.back()) != 1 || util->isScreenMute(flat.front()) != 0) {
        state.SkipWithError("registry not as built");
        return;
    }
    uint32_t pid = kAbsentId;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pid);
        int muted = util->isScreenMute(pid);
        benchmark::DoNotOptimize(muted);
    }
}
BENCHMARK(BM_ScreenMute_Ours);

void BM_ScreenMute_FlatScan(benchmark::State& state) {
    std::vector<uint32_t> flat;
    sp<AudioFlingerUtil> util = fullRegistry(&flat);
    if (flat.size() != size_t{kDisplays} * kStacks * kIdsPerStack ||
        std::find(flat.begin(), flat.end(), kAbsentId) != flat.end()) {
        state.SkipWithError("flat array not as built");
        return;
    }
    uint32_t pid = kAbsentId;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pid);
        benchmark::DoNotOptimize(flat.data());
        bool found = std::find(flat.begin(), flat.end(), pid) != flat.end();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ScreenMute_FlatScan);

nbbench::RatioRegistration screenMuteRatio{
    {"screenmute_vs_flatscan", "BM_ScreenMute_Ours", 1, "BM_ScreenMute_FlatScan", 1, "<= 2"}};

// ---- setParameters of a display-change message of N ids ---------------------
//
// Display 0 holds stack 1 with the N ids that move and stack 2 with N other
// ids. Iterations alternate the message that moves the N ids to stack 2 and
// the one that moves them back, so every iteration starts from one of the
// same two states.

void BM_MixerMove(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const std::string movers = idList(kFirstId, count);
    sp<AudioFlingerUtil> util = new AudioFlingerUtil();
    util->setParameters(createScreen(0, 1));
    util->setParameters(createScreen(0, 2));
    util->setParameters(displayChange(kNoDisplay, 0, 0, 1, movers));
    util->setParameters(displayChange(kNoDisplay, 0, 0, 2, idList(kFirstId + count, count)));
    const String8 there = displayChange(0, 1, 0, 2, movers);
    const String8 back = displayChange(0, 2, 0, 1, movers);

    // Once through both, checked: the ids are where each message puts them.
    util->setParameters(there);
    bool moved = util->isScreenMute(kFirstId) == 0;
    util->setParameters(muteScreen(0, 2, 1));
    moved = moved && util->isScreenMute(kFirstId) == 1;
    util->setParameters(back);
    moved = moved && util->isScreenMute(kFirstId) == 0 && util->isScreenMute(kFirstId + count) == 1;
    util->setParameters(muteScreen(0, 2, 0));
    if (!moved) {
        state.SkipWithError("the ids did not move");
        return;
    }

    bool forward = true;
    for (auto _ : state) {
        int result = util->setParameters(forward ? there : back);
        benchmark::DoNotOptimize(result);
        forward = !forward;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
}
BENCHMARK(BM_MixerMove)->RangeMultiplier(8)->Range(64, 4096);

nbbench::RatioRegistration mixerMoveRatio{
    {"mixer_move_scaling", "BM_MixerMove/4096", 4096, "BM_MixerMove/64", 64, "<= 2"}};

// ---- one whole cycle per message ---------------------------------------------
//
// What the mixer does with one message for one playback thread:
// setParameters, prepareThreadSetParameters, 16 shouldInvalidateTrack
// (one per track) and endThreadSetParameters. Iterations alternate two
// messages that undo each other.

enum MessageKind { kDisplayChange, kMute, kCreateRemove };

void BM_MixerCycle(benchmark::State& state, MessageKind kind) {
    sp<AudioFlingerUtil> util = new AudioFlingerUtil();
    util->setParameters(createScreen(0, 3));
    util->setParameters(createScreen(1, 7));
    util->setParameters(displayChange(kNoDisplay, 0, 0, 3, "812,815"));
    String8 first;
    String8 second;
    switch (kind) {
        case kDisplayChange:
            first = displayChange(0, 3, 1, 7, "812,815");
            second = displayChange(1, 7, 0, 3, "812,815");
            break;
        case kMute:
            first = muteScreen(1, 7, 1);
            second = muteScreen(1, 7, 0);
            break;
        case kCreateRemove:
            first = createScreen(1, 9);
            second = removeScreen(1, 9);
            break;
    }
    constexpr int kThread = 13;
    constexpr int kTracks = 16;
    const uint32_t trackPids[kTracks] = {812, 815, 900, 901, 902, 903, 904, 905,
                                         906, 907, 908, 909, 910, 911, 912, 913};

    bool forward = true;
    int64_t invalidated = 0;
    for (auto _ : state) {
        const String8& message = forward ? first : second;
        forward = !forward;
        util->setParameters(message);
        util->prepareThreadSetParameters(kThread, message);
        for (int t = 0; t < kTracks; ++t) {
            invalidated += util->shouldInvalidateTrack(kThread, trackPids[t], t % 4, 0);
        }
        util->endThreadSetParameters(kThread);
    }
    benchmark::DoNotOptimize(invalidated);
    state.counters["invalidated_per_message"] =
        benchmark::Counter(static_cast<double>(invalidated), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_MixerCycle, display_change, kDisplayChange);
BENCHMARK_CAPTURE(BM_MixerCycle, mute, kMute);
BENCHMARK_CAPTURE(BM_MixerCycle, create_remove, kCreateRemove);

}  // namespace
