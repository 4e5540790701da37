// The policy side: handleDisplayIDChange moving N ids between two stacks of
// N ids, per-id time at N = 4096 against N = 64 and against a plain version
// of the same work, and a move of 40,000 ids that share a bucket under an
// identity hash against one of random ids. The benchmark program silences
// standard error and installs no sink, so debug lines are not loggable: the
// policy skips its per-id lines and the log formats none.
#include <AudioPolicyInterface.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <map>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <system/audio_policy.h>

#include <benchmark/benchmark.h>

#include "Counted.h"
#include "PlainMove.h"
#include "Ratios.h"
#include "audio/policy/AudioPolicyManagerUtil.h"

namespace {

using android::AudioPolicyManagerUtil;
using nbbench::plainNumber;
using nbbench::plainReadIds;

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
BENCHMARK(BM_PolicyIdChange)->RangeMultiplier(8)->Range(64, 4096)->Apply(nbbench::counted<16>);

nbbench::RatioRegistration policyRatio{{"policy_idchange_scaling", "BM_PolicyIdChange/4096", 4096,
                                        "BM_PolicyIdChange/64", 64, "<= 2"}};

// ---- the plain version of the display change --------------------------------
//
// handleDisplayIDChange written plainly: one pass over the payload (its
// numbers read with a plain digit loop), std::map registries, the plain
// move steps, the message text written once by hand, in the order toString
// gives, into the String8 handed to the client.

class PlainPolicy {
public:
    explicit PlainPolicy(android::AudioPolicyClientInterface* client) : mClient(client) {}

    void addStack(uint32_t display, uint32_t stack, const std::vector<uint32_t>& ids) {
        mDisplays[display].stacks[stack] = ids;
    }

    int change(const char* payload, unsigned int devices, int output) {
        // Four numbers, each up to its ':' (runs of ':' count as one, as
        // the library's tokenizer takes them), then the ids, read in the
        // same pass.
        int32_t numbers[4];
        const char* p = payload;
        for (int32_t& number : numbers) {
            while (*p == ':') ++p;
            if (*p == '\0') return -22;
            bool got = false;
            number = plainNumber(p, &p, &got);
            while (*p != '\0' && *p != ':') ++p;
        }
        while (*p == ':') ++p;
        if (*p == '\0') return -22;
        const int32_t srcDisplay = numbers[0], srcStack = numbers[1];
        const int32_t dstDisplay = numbers[2], dstStack = numbers[3];
        if (srcDisplay < 0 || dstDisplay < 0) return -22;
        auto source = mDisplays.find(static_cast<uint32_t>(srcDisplay));
        auto target = mDisplays.find(static_cast<uint32_t>(dstDisplay));
        if (source == mDisplays.end() || target == mDisplays.end()) return -22;
        if (srcStack == dstStack) return srcStack == -1 ? -22 : 0;
        if (dstStack == -1) return -22;
        std::vector<int32_t>& list = mList;
        list.clear();
        plainReadIds(p, list);
        if (list.empty()) return 0;

        nbbench::PlainMove& plain = mMove;
        plain.setList(list);
        if (srcStack == -1) {
            for (auto& stack : source->second.stacks) {
                if (stack.first != static_cast<uint32_t>(dstStack))
                    plain.removeListed(stack.second);
            }
        } else {
            auto stack = source->second.stacks.find(static_cast<uint32_t>(srcStack));
            if (stack == source->second.stacks.end()) return -22;
            plain.removeListed(stack->second);
        }
        auto found = target->second.stacks.find(static_cast<uint32_t>(dstStack));
        if (found == target->second.stacks.end()) return -22;
        std::vector<uint32_t>& destination = found->second;
        plain.dropHeld(list, destination);
        if (list.empty()) return 0;

        bool external = false, wasEmpty = false;
        if (list.size() == 1 && list[0] == -1) {
            destination.clear();
        } else {
            wasEmpty = destination.empty();
            external = target->second.type == 1 || target->second.type == 2;
            for (int32_t id : list) {
                if (id > 0) destination.push_back(static_cast<uint32_t>(id));
            }
        }
        const bool routed = external && (devices & 0x8400) != 0;
        // Written once, straight into the message's own buffer: room for
        // the keys and for every number at its longest (11 characters),
        // and a byte for the terminator, since the platform's unlockBuffer
        // ends the text only when its length changes.
        android::String8 message;
        char* const start = message.lockBuffer(200 + list.size() * 12);
        char* out = start;
        auto text = [&out](const char* literal, size_t length) {
            memcpy(out, literal, length);
            out += length;
        };
        auto number = [&out](int32_t value) { out = std::to_chars(out, out + 11, value).ptr; };
        text("smartaudio=1;smartdst=", 22);
        number(dstStack);
        text(";smartdstdisplay=", 17);
        number(dstDisplay);
        if (routed && wasEmpty && output != -1) {
            text(";smartoutput=", 13);
            number(output);
        }
        text(";smartpids=", 11);
        for (size_t i = 0; i < list.size(); ++i) {
            if (i > 0) *out++ = ',';
            number(list[i]);
        }
        text(";smartsrc=", 10);
        number(srcStack);
        text(";smartsrcdisplay=", 17);
        number(srcDisplay);
        if (routed && destination.empty()) text(";smartstream=11", 15);
        *out = '\0';
        message.unlockBuffer(static_cast<size_t>(out - start));
        mClient->setParameters(0, message, 0);
        return 0;
    }

private:
    struct Display {
        std::map<uint32_t, std::vector<uint32_t>> stacks;
        int type = 0;
    };
    android::AudioPolicyClientInterface* mClient;
    std::map<uint32_t, Display> mDisplays;
    // Kept from call to call, so a move allocates only what grows.
    std::vector<int32_t> mList;
    nbbench::PlainMove mMove;
};

// Keeps the last message.
class KeepingClient : public android::AudioPolicyClientInterface {
public:
    void setParameters(audio_io_handle_t /*ioHandle*/, const android::String8& keyValuePairs,
                       int /*delayMs*/) override {
        last = keyValuePairs;
    }
    android::String8 last;
};

// The plain version reads the payload without changing it, so it needs no
// copy (the library's side pays for one, as its caller would).
int changeBy(PlainPolicy& plain, const std::string& payload) {
    return plain.change(payload.c_str(), 0, -1);
}

// Display 0 with stack 1 holding the ids that move and stack 2 holding
// the others, on the library and on the plain version; checked once that
// both send the same message for both moves.
bool setUpBoth(AudioPolicyManagerUtil& util, PlainPolicy& plain, KeepingClient& utilClient,
               KeepingClient& plainClient, const std::string& movers, const std::string& others,
               const std::string& there, const std::string& back) {
    std::vector<char> buffer;
    util.setDeviceConnectionState(kCommandDevice, AUDIO_POLICY_DEVICE_STATE_AVAILABLE, "1>0:1:0", 0,
                                  -1);
    util.setDeviceConnectionState(kCommandDevice, AUDIO_POLICY_DEVICE_STATE_AVAILABLE, "1>0:2:0", 0,
                                  -1);
    change(util, "0:-1:0:1:" + movers, buffer);
    change(util, "0:-1:0:2:" + others, buffer);
    std::vector<uint32_t> list;
    nbbench::plainReadIds(movers.c_str(), list);
    plain.addStack(0, 1, list);
    list.clear();
    nbbench::plainReadIds(others.c_str(), list);
    plain.addStack(0, 2, list);
    for (const std::string* payload : {&there, &back}) {
        if (change(util, *payload, buffer) != 0 || changeBy(plain, *payload) != 0 ||
            utilClient.last.length() == 0 || utilClient.last != plainClient.last) {
            return false;
        }
    }
    return true;
}

void BM_PolicyIdChangeLimit(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    KeepingClient utilClient, plainClient;
    AudioPolicyManagerUtil util(&utilClient);
    PlainPolicy plain(&plainClient);
    const std::string movers = idList(kFirstId, count);
    const std::string others = idList(kFirstId + static_cast<unsigned int>(count), count);
    const std::string there = "0:1:0:2:" + movers;
    const std::string back = "0:2:0:1:" + movers;
    if (!setUpBoth(util, plain, utilClient, plainClient, movers, others, there, back)) {
        state.SkipWithError("the plain version differs from the library");
        return;
    }
    bool forward = true;
    for (auto _ : state) {
        int result = changeBy(plain, forward ? there : back);
        benchmark::DoNotOptimize(result);
        forward = !forward;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
}
BENCHMARK(BM_PolicyIdChangeLimit)->Arg(4096)->Apply(nbbench::counted<16>);

nbbench::RatioRegistration policyLimitRatio{{"policy_idchange_vs_limit", "BM_PolicyIdChange/4096",
                                             1, "BM_PolicyIdChangeLimit/4096", 1, "<= 2"}};

// ---- 40,000 ids that share a bucket under an identity hash ------------------
//
// As in the mixer's pair: the ids that move are multiples of the bucket
// count a hash table of 40,000 entries gets, the ids the destination holds
// one more than such multiples; the typical case draws both at random.

constexpr size_t kCollidingCount = 40000;

std::string joined(const std::vector<unsigned int>& ids) {
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(ids[i]);
    }
    return text;
}

void BM_PolicyIdChangeHostile(benchmark::State& state, bool colliding) {
    std::vector<unsigned int> moving, held;
    if (colliding) {
        std::unordered_set<unsigned int> table;
        table.reserve(kCollidingCount);
        const unsigned int buckets = static_cast<unsigned int>(table.bucket_count());
        for (unsigned int i = 1; i <= kCollidingCount; ++i) {
            moving.push_back(i * buckets);
            held.push_back(i * buckets + 1);
        }
    } else {
        std::mt19937 random(40000);
        std::unordered_set<unsigned int> seen;
        std::uniform_int_distribution<unsigned int> id(1, 0x7fffffffu);
        while (moving.size() < kCollidingCount) {
            unsigned int next = id(random);
            if (seen.insert(next).second) moving.push_back(next);
        }
        while (held.size() < kCollidingCount) {
            unsigned int next = id(random);
            if (seen.insert(next).second) held.push_back(next);
        }
    }
    KeepingClient utilClient, plainClient;
    AudioPolicyManagerUtil util(&utilClient);
    PlainPolicy plain(&plainClient);
    const std::string movers = joined(moving);
    const std::string there = "0:1:0:2:" + movers;
    const std::string back = "0:2:0:1:" + movers;
    if (!setUpBoth(util, plain, utilClient, plainClient, movers, joined(held), there, back)) {
        state.SkipWithError("the ids did not move as the plain version moves them");
        return;
    }
    std::vector<char> buffer;
    bool forward = true;
    for (auto _ : state) {
        int result = change(util, forward ? there : back, buffer);
        benchmark::DoNotOptimize(result);
        forward = !forward;
    }
}
BENCHMARK_CAPTURE(BM_PolicyIdChangeHostile, colliding, true)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nbbench::counted<2>);
BENCHMARK_CAPTURE(BM_PolicyIdChangeHostile, random, false)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nbbench::counted<2>);

nbbench::RatioRegistration policyCollidingRatio{{"move_colliding_vs_random_policy",
                                                 "BM_PolicyIdChangeHostile/colliding", 1,
                                                 "BM_PolicyIdChangeHostile/random", 1, "<= 2"}};

}  // namespace
