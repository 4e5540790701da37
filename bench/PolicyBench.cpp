// The policy side: handleDisplayIDChange moving N ids between two stacks of
// N ids, per-id time at N = 4096 against N = 64. The debug line the policy
// logs per id is formatted as usual (standard error is silenced), as it is
// part of the operation.
#include <AudioPolicyInterface.h>
#include <string.h>

#include <string>
#include <vector>

#include <system/audio_policy.h>

#include <benchmark/benchmark.h>

#include "Ratios.h"
#include "audio/policy/AudioPolicyManagerUtil.h"

namespace {

using android::AudioPolicyManagerUtil;

// Keeps the last message's length and counts the messages.
class CountingClient : public android::AudioPolicyClientInterface {
public:
    void setParameters(audio_io_handle_t /*ioHandle*/, const android::String8& keyValuePairs,
                       int /*delayMs*/) override {
        ++messages;
        lastLength = keyValuePairs.length();
    }

    size_t messages = 0;
    size_t lastLength = 0;
};

constexpr unsigned int kCommandDevice = 17;
constexpr unsigned int kFirstId = 10000;

std::string idList(unsigned int first, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += std::to_string(first + i);
    }
    return text;
}

// The payload is split in place, so each call gets a fresh copy of it.
int change(AudioPolicyManagerUtil& util, const std::string& payload, std::vector<char>& buffer) {
    if (buffer.size() < payload.size() + 1) buffer.resize(payload.size() + 1);
    memcpy(buffer.data(), payload.c_str(), payload.size() + 1);
    return util.handleDisplayIDChange(kCommandDevice, AUDIO_POLICY_DEVICE_STATE_AVAILABLE,
                                      buffer.data(), 0, -1);
}

// Display 0 holds stack 1 with the N ids that move and stack 2 with N other
// ids. Iterations alternate the move to stack 2 and the move back, so every
// iteration starts from one of the same two states.
void BM_PolicyIdChange(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    CountingClient client;
    AudioPolicyManagerUtil util(&client);
    util.setDeviceConnectionState(kCommandDevice, AUDIO_POLICY_DEVICE_STATE_AVAILABLE, "1>0:1:0", 0,
                                  -1);
    util.setDeviceConnectionState(kCommandDevice, AUDIO_POLICY_DEVICE_STATE_AVAILABLE, "1>0:2:0", 0,
                                  -1);

    const std::string movers = idList(kFirstId, count);
    const std::string there = "0:1:0:2:" + movers;
    const std::string back = "0:2:0:1:" + movers;
    std::vector<char> buffer;
    // Source -1: every other stack of display 0 loses the ids (none holds
    // them), stack 1 and then stack 2 get theirs.
    change(util, "0:-1:0:1:" + movers, buffer);
    const std::string others =
        "0:-1:0:2:" + idList(kFirstId + static_cast<unsigned int>(count), count);
    change(util, others, buffer);

    // Once through both, checked: each move sends a message naming all N ids.
    const size_t before = client.messages;
    const size_t expected =
        strlen(
            "smartaudio=1;smartdst=2;smartdstdisplay=0;smartpids=;smartsrc=1;smartsrcdisplay=0") +
        movers.size();
    bool moved = change(util, there, buffer) == 0 && client.lastLength == expected;
    moved = moved && change(util, back, buffer) == 0 && client.lastLength == expected;
    if (!moved || client.messages != before + 2) {
        state.SkipWithError("the ids did not move");
        return;
    }

    bool forward = true;
    for (auto _ : state) {
        int result = change(util, forward ? there : back, buffer);
        benchmark::DoNotOptimize(result);
        forward = !forward;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
}
BENCHMARK(BM_PolicyIdChange)->RangeMultiplier(8)->Range(64, 4096);

nbbench::RatioRegistration policyRatio{{"policy_idchange_scaling", "BM_PolicyIdChange/4096", 4096,
                                        "BM_PolicyIdChange/64", 64, "<= 2"}};

}  // namespace
