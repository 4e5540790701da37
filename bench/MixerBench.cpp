// The mixer side: the mute query over a full registry against the same SIMD
// scan over one flat array,
// the move of N ids by one display-change message (per-id time at N = 4096
// against N = 64, and against a plain version of the same work), one whole
// per-thread cycle per message against a plain version, a move of ids that
// share a bucket under an identity hash against one of random ids, and
// thread records made in descending against ascending key order.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <utils/String8.h>
#include <utils/StrongPointer.h>

#include <benchmark/benchmark.h>

#include "Counted.h"
#include "PlainMove.h"
#include "Ratios.h"
#include "audio/common/AudioParameter.h"
#include "audio/common/internal/SmartAudioKeys.h"
#include "audio/mixer/AudioFlingerUtil.h"

namespace {

using android::AudioFlingerUtil;
using android::AudioParameter;
using android::sp;
using android::String8;
using nbbench::PlainMove;
using nbbench::plainReadIds;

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
    message.addInt(String8(android::kAudio), 1);
    message.addInt(String8(android::kDisplay), display);
    message.addInt(String8(android::kCreateScreen), stack);
    return message.toString();
}

String8 removeScreen(int display, int stack) {
    AudioParameter message;
    message.addInt(String8(android::kAudio), 1);
    message.addInt(String8(android::kDisplay), display);
    message.addInt(String8(android::kRemoveScreen), stack);
    return message.toString();
}

String8 muteScreen(int display, int stack, int mute) {
    AudioParameter message;
    message.addInt(String8(android::kAudio), 1);
    message.addInt(String8(android::kDisplay), display);
    message.addInt(String8(android::kMuteScreen), stack);
    message.addInt(String8(android::kMute), mute);
    return message.toString();
}

String8 displayChange(int srcDisplay, int srcStack, int dstDisplay, int dstStack,
                      const std::string& pids) {
    AudioParameter message;
    message.addInt(String8(android::kAudio), 1);
    message.add(String8(android::kPids), String8(pids.c_str(), pids.size()));
    message.addInt(String8(android::kSrcDisplay), srcDisplay);
    message.addInt(String8(android::kDstDisplay), dstDisplay);
    message.addInt(String8(android::kSrc), srcStack);
    message.addInt(String8(android::kDst), dstStack);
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
// Counted over many iterations: the registry's set-up costs a little more
// or less with each drawn index key, and over few iterations of a query
// this cheap that difference would swamp the query's own count.
BENCHMARK(BM_ScreenMute_Ours)->Apply(nbbench::counted<65536>);

// The lower bound of the query: the same scan the library makes of a
// stack's ids (four ids per vector compare, sixteen per test of whether any
// matched), over one flat array of every id, with the muted flag of the
// stack each block of ids came from. No registry, no lock.
typedef uint32_t IdLanes __attribute__((vector_size(16)));
typedef int32_t IdMatches __attribute__((vector_size(16)));

struct FlatIds {
    std::vector<uint32_t> ids;   // kIdsPerStack ids per stack, as the query walks them
    std::vector<uint8_t> muted;  // per stack

    static IdLanes load(const uint32_t* at) {
        IdLanes lanes;
        memcpy(&lanes, at, sizeof(lanes));
        return lanes;
    }
    static bool any(IdMatches matches) {
        uint64_t halves[2];
        memcpy(halves, &matches, sizeof(halves));
        return (halves[0] | halves[1]) != 0;
    }

    int isScreenMute(uint32_t pid) const {
        const IdLanes wanted = {pid, pid, pid, pid};
        const uint32_t* at = ids.data();
        const size_t count = ids.size();
        size_t i = 0;
        for (; count - i >= 16; i += 16) {
            IdMatches matches = (load(at + i) == wanted) | (load(at + i + 4) == wanted) |
                                (load(at + i + 8) == wanted) | (load(at + i + 12) == wanted);
            if (any(matches)) break;
        }
        for (; i < count; ++i) {
            if (at[i] == pid) return muted[i / kIdsPerStack];
        }
        return 0;
    }
};

void BM_ScreenMute_FlatScan(benchmark::State& state) {
    FlatIds flat;
    sp<AudioFlingerUtil> util = fullRegistry(&flat.ids);
    flat.muted.assign(flat.ids.size() / kIdsPerStack, 0);
    flat.muted.back() = 1;
    // Checked once: the same answer as the library for every id and for
    // the absent one.
    bool same = flat.ids.size() == size_t{kDisplays} * kStacks * kIdsPerStack &&
                flat.isScreenMute(kAbsentId) == util->isScreenMute(kAbsentId);
    for (size_t i = 0; same && i < flat.ids.size(); ++i)
        same = flat.isScreenMute(flat.ids[i]) == util->isScreenMute(flat.ids[i]);
    if (!same) {
        state.SkipWithError("the flat scan differs from the library");
        return;
    }
    uint32_t pid = kAbsentId;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pid);
        benchmark::DoNotOptimize(flat.ids.data());
        int muted = flat.isScreenMute(pid);
        benchmark::DoNotOptimize(muted);
    }
}
BENCHMARK(BM_ScreenMute_FlatScan)->Apply(nbbench::counted<256>);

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
BENCHMARK(BM_MixerMove)->RangeMultiplier(8)->Range(64, 4096)->Apply(nbbench::counted<16>);

nbbench::RatioRegistration mixerMoveRatio{
    {"mixer_move_scaling", "BM_MixerMove/4096", 4096, "BM_MixerMove/64", 64, "<= 2"}};

// ---- one whole cycle per message ---------------------------------------------
//
// What the mixer does with one message for one playback thread:
// setParameters, prepareThreadSetParameters, 16 shouldInvalidateTrack
// (one per track) and endThreadSetParameters. Iterations alternate two
// messages that undo each other.

enum MessageKind { kDisplayChange, kMute, kCreateRemove };

// The two messages of a cycle, each undoing the other.
void cycleMessages(MessageKind kind, String8& first, String8& second) {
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
}

// The playback thread of a cycle and the creator pids of its tracks.
constexpr int kThread = 13;
constexpr int kTracks = 16;
const uint32_t trackPids[kTracks] = {812, 815, 900, 901, 902, 903, 904, 905,
                                     906, 907, 908, 909, 910, 911, 912, 913};

void BM_MixerCycle(benchmark::State& state, MessageKind kind) {
    sp<AudioFlingerUtil> util = new AudioFlingerUtil();
    util->setParameters(createScreen(0, 3));
    util->setParameters(createScreen(1, 7));
    util->setParameters(displayChange(kNoDisplay, 0, 0, 3, "812,815"));
    String8 first;
    String8 second;
    cycleMessages(kind, first, second);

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
BENCHMARK_CAPTURE(BM_MixerCycle, display_change, kDisplayChange)->Apply(nbbench::counted<256>);
BENCHMARK_CAPTURE(BM_MixerCycle, mute, kMute)->Apply(nbbench::counted<256>);
BENCHMARK_CAPTURE(BM_MixerCycle, create_remove, kCreateRemove)->Apply(nbbench::counted<256>);

// ---- the plain version of the mixer's work ------------------------------------
//
// What a mixer needs to do with a message, written plainly: one scan of the
// text for the keys, numbers and ids read with a plain digit loop in one
// pass, std::map registries, the plain move steps, one std::mutex per call
// as the mixer takes its lock. The lower bound of the move and cycle
// figures.

class PlainMixer {
public:
    int setParameters(const char* text) {
        std::lock_guard<std::mutex> guard(mLock);
        Keys keys(text);
        int32_t audio = 0, display = 0, muteScreen = 0, mute = 0, create = 0, remove = 0;
        keys.number("smartaudio", &audio);
        keys.number("smartdisplay", &display);
        keys.number("smartmutescreen", &muteScreen);
        const uint32_t d = static_cast<uint32_t>(display);
        if (keys.number("smartmute", &mute)) {
            Stack* stack = find(d, static_cast<uint32_t>(muteScreen));
            if (stack != nullptr) stack->muted = mute > 0;
        }
        if (keys.number("smartcreatescreen", &create)) {
            auto& stacks = mDisplays[d];
            if (create != -1) stacks.emplace(static_cast<uint32_t>(create), Stack());
        }
        if (keys.number("smartremovescreen", &remove)) {
            if (display < 0) {
                mDisplays.clear();
                mRecords.clear();
            } else {
                auto it = mDisplays.find(d);
                if (it != mDisplays.end()) {
                    if (remove == -1) {
                        mDisplays.erase(it);
                    } else {
                        it->second.erase(static_cast<uint32_t>(remove));
                    }
                }
            }
        }
        int32_t srcDisplay = 0, dstDisplay = 0, srcStack = 0, dstStack = 0;
        keys.number("smartsrcdisplay", &srcDisplay);
        keys.number("smartdstdisplay", &dstDisplay);
        keys.number("smartsrc", &srcStack);
        keys.number("smartdst", &dstStack);
        const char* begin = nullptr;
        const char* end = nullptr;
        if (keys.value("smartpids", &begin, &end)) {
            move(srcDisplay, dstDisplay, srcStack, dstStack, begin);
        }
        return audio > 0 ? 1 : 0;
    }

    int prepare(int thread, const char* text) {
        std::lock_guard<std::mutex> guard(mLock);
        Keys keys(text);
        int32_t audio = 0;
        if (!keys.number("smartaudio", &audio) || audio <= 0) return 0;
        Record& record = mRecords[thread];
        record = Record();
        const char* begin = nullptr;
        const char* end = nullptr;
        if (keys.value("smartpids", &begin, &end)) plainReadIds(begin, record.ids);
        int32_t value = 0;
        if (keys.number("smartoutput", &value)) record.output = value;
        if (keys.number("smartstream", &value)) record.stream = value;
        if (keys.number("smartmute", &value)) record.mute = 1;
        return 1;
    }

    int invalidateTrack(int thread, uint32_t pid, int stream, int output) {
        std::lock_guard<std::mutex> guard(mLock);
        auto it = mRecords.find(thread);
        if (it == mRecords.end()) return 0;
        const Record& record = it->second;
        if (std::find(record.ids.begin(), record.ids.end(), pid) != record.ids.end()) return 1;
        if (record.stream != 0 && (stream == 1 || stream == 3 || stream == 9)) return 1;
        return record.output != 0 && record.output == output ? 1 : 0;
    }

    int end(int thread) {
        std::lock_guard<std::mutex> guard(mLock);
        return mRecords.erase(thread) > 0 ? 1 : 0;
    }

    // The text dump() writes for this registry.
    std::string dumpText() {
        std::lock_guard<std::mutex> guard(mLock);
        std::string text = "Smart Info:\n";
        char line[64];
        for (const auto& display : mDisplays) {
            snprintf(line, sizeof(line), "display -  %d \n", static_cast<int32_t>(display.first));
            text += line;
            for (const auto& stack : display.second) {
                snprintf(line, sizeof(line), " stack %d muted: %d\n",
                         static_cast<int32_t>(stack.first), stack.second.muted ? 1 : 0);
                text += line;
                for (size_t i = 0; i < stack.second.ids.size(); ++i) {
                    snprintf(line, sizeof(line), "    %d - %d \n", static_cast<int>(i),
                             static_cast<int32_t>(stack.second.ids[i]));
                    text += line;
                }
            }
        }
        return text;
    }

private:
    struct Stack {
        std::vector<uint32_t> ids;
        bool muted = false;
    };
    struct Record {
        std::vector<uint32_t> ids;
        int32_t output = 0, stream = 0, mute = 0;
    };

    // The last value of each key a mixer reads, found in one scan of the
    // text (the C library's SIMD search for each ';', the key compared
    // where it stands).
    class Keys {
    public:
        explicit Keys(const char* text) {
            for (const char* segment = text; *segment != '\0';) {
                const char* stop = strchrnul(segment, ';');
                const char* eq = static_cast<const char*>(memchr(segment, '=', stop - segment));
                if (eq == nullptr) eq = stop;
                const std::string_view key(segment, static_cast<size_t>(eq - segment));
                for (size_t k = 0; k < kCount; ++k) {
                    if (key == kNames[k]) {
                        mBegin[k] = eq < stop ? eq + 1 : stop;
                        mEnd[k] = stop;
                        break;
                    }
                }
                segment = *stop == ';' ? stop + 1 : stop;
            }
        }
        bool value(const char* key, const char** begin, const char** end) const {
            for (size_t k = 0; k < kCount; ++k) {
                if (kNames[k] == key) {
                    if (mBegin[k] == nullptr) return false;
                    *begin = mBegin[k];
                    *end = mEnd[k];
                    return true;
                }
            }
            return false;
        }
        bool number(const char* key, int32_t* out) const {
            const char* begin = nullptr;
            const char* end = nullptr;
            if (!value(key, &begin, &end)) return false;
            bool got = false;
            const int32_t n = nbbench::plainNumber(begin, &begin, &got);
            if (got) *out = n;
            return got;
        }

    private:
        static constexpr size_t kCount = 13;
        static constexpr std::string_view kNames[kCount] = {
            "smartaudio",        "smartdisplay",      "smartmutescreen", "smartmute",
            "smartcreatescreen", "smartremovescreen", "smartsrcdisplay", "smartdstdisplay",
            "smartsrc",          "smartdst",          "smartpids",       "smartoutput",
            "smartstream"};
        const char* mBegin[kCount] = {};
        const char* mEnd[kCount] = {};
    };

    Stack* find(uint32_t display, uint32_t stack) {
        auto d = mDisplays.find(display);
        if (d == mDisplays.end()) return nullptr;
        auto s = d->second.find(stack);
        return s == d->second.end() ? nullptr : &s->second;
    }

    void move(int32_t srcDisplay, int32_t dstDisplay, int32_t srcStack, int32_t dstStack,
              const char* begin) {
        std::vector<int32_t>& list = mList;
        list.clear();
        plainReadIds(begin, list);
        PlainMove& plain = mMove;
        plain.setList(list);
        auto source = mDisplays.find(static_cast<uint32_t>(srcDisplay));
        if (source != mDisplays.end() && !list.empty()) {
            if (srcStack == -1 && dstStack != -1) {
                for (auto& stack : source->second) {
                    if (stack.first != static_cast<uint32_t>(dstStack))
                        plain.removeListed(stack.second.ids);
                }
            } else if (srcStack != -1) {
                Stack* stack =
                    find(static_cast<uint32_t>(srcDisplay), static_cast<uint32_t>(srcStack));
                if (stack != nullptr) plain.removeListed(stack->ids);
            }
        }
        Stack* destination = dstStack == -1 ? nullptr
                                            : find(static_cast<uint32_t>(dstDisplay),
                                                   static_cast<uint32_t>(dstStack));
        if (destination != nullptr) plain.dropHeld(list, destination->ids);
        if (list.size() == 1 && list[0] == -1) {
            if (dstStack >= 0 && destination != nullptr) {
                mDisplays[static_cast<uint32_t>(dstDisplay)].erase(static_cast<uint32_t>(dstStack));
            }
        } else if (dstStack >= 0 && destination != nullptr) {
            for (int32_t entry : list) {
                if (entry > 0) destination->ids.push_back(static_cast<uint32_t>(entry));
            }
        }
    }

    std::mutex mLock;
    std::map<uint32_t, std::map<uint32_t, Stack>> mDisplays;
    std::map<int, Record> mRecords;
    // Kept from move to move, so a move allocates only what grows.
    std::vector<int32_t> mList;
    PlainMove mMove;
};

std::string dumpOf(AudioFlingerUtil& util) {
    FILE* file = tmpfile();
    if (file == nullptr) return "";
    util.dump(fileno(file));
    std::string text;
    long size = ftell(file);
    if (size < 0) size = lseek(fileno(file), 0, SEEK_CUR);
    text.resize(static_cast<size_t>(size));
    if (pread(fileno(file), &text[0], text.size(), 0) != size) text.clear();
    fclose(file);
    return text;
}

// ---- the move of N ids against the plain version ---------------------------

void BM_MixerMoveLimit(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const std::string movers = idList(kFirstId, count);
    const std::vector<String8> setup = {
        createScreen(0, 1), createScreen(0, 2), displayChange(kNoDisplay, 0, 0, 1, movers),
        displayChange(kNoDisplay, 0, 0, 2, idList(kFirstId + count, count))};
    const String8 there = displayChange(0, 1, 0, 2, movers);
    const String8 back = displayChange(0, 2, 0, 1, movers);
    PlainMixer plain;
    sp<AudioFlingerUtil> util = new AudioFlingerUtil();
    for (const String8& text : setup) {
        plain.setParameters(text.c_str());
        util->setParameters(text);
    }
    // Checked once: the plain version leaves what the library leaves.
    plain.setParameters(there.c_str());
    util->setParameters(there);
    if (plain.dumpText() != dumpOf(*util)) {
        state.SkipWithError("the plain version differs from the library");
        return;
    }
    plain.setParameters(back.c_str());

    bool forward = true;
    for (auto _ : state) {
        int result = plain.setParameters(forward ? there.c_str() : back.c_str());
        benchmark::DoNotOptimize(result);
        forward = !forward;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
}
BENCHMARK(BM_MixerMoveLimit)->Arg(4096)->Apply(nbbench::counted<16>);

nbbench::RatioRegistration mixerMoveLimitRatio{
    {"mixer_move_vs_limit", "BM_MixerMove/4096", 1, "BM_MixerMoveLimit/4096", 1, "<= 2"}};

// ---- one whole cycle per message against the plain version -----------------

void BM_MixerCycleLimit(benchmark::State& state, MessageKind kind) {
    PlainMixer plain;
    sp<AudioFlingerUtil> util = new AudioFlingerUtil();
    const std::vector<String8> setup = {createScreen(0, 3), createScreen(1, 7),
                                        displayChange(kNoDisplay, 0, 0, 3, "812,815")};
    for (const String8& text : setup) {
        plain.setParameters(text.c_str());
        util->setParameters(text);
    }
    String8 first;
    String8 second;
    cycleMessages(kind, first, second);
    // Checked once over both messages: the same answers and registry.
    for (const String8* message : {&first, &second}) {
        bool same = plain.setParameters(message->c_str()) == util->setParameters(*message) &&
                    plain.prepare(kThread, message->c_str()) ==
                        util->prepareThreadSetParameters(kThread, *message);
        for (int t = 0; t < kTracks; ++t) {
            same = same && plain.invalidateTrack(kThread, trackPids[t], t % 4, 0) ==
                               util->shouldInvalidateTrack(kThread, trackPids[t], t % 4, 0);
        }
        same = same && plain.end(kThread) == util->endThreadSetParameters(kThread);
        if (!same || plain.dumpText() != dumpOf(*util)) {
            state.SkipWithError("the plain version differs from the library");
            return;
        }
    }

    bool forward = true;
    int64_t invalidated = 0;
    for (auto _ : state) {
        const char* message = forward ? first.c_str() : second.c_str();
        forward = !forward;
        plain.setParameters(message);
        plain.prepare(kThread, message);
        for (int t = 0; t < kTracks; ++t) {
            invalidated += plain.invalidateTrack(kThread, trackPids[t], t % 4, 0);
        }
        plain.end(kThread);
    }
    benchmark::DoNotOptimize(invalidated);
}
BENCHMARK_CAPTURE(BM_MixerCycleLimit, display_change, kDisplayChange)->Apply(nbbench::counted<256>);
BENCHMARK_CAPTURE(BM_MixerCycleLimit, mute, kMute)->Apply(nbbench::counted<256>);
BENCHMARK_CAPTURE(BM_MixerCycleLimit, create_remove, kCreateRemove)->Apply(nbbench::counted<256>);

nbbench::RatioRegistration mixerCycleRatio{{"mixer_cycle_vs_limit", "BM_MixerCycle/display_change",
                                            1, "BM_MixerCycleLimit/display_change", 1, "<= 2"}};
nbbench::RatioRegistration mixerCycleMuteRatio{
    {"mixer_cycle_mute_vs_limit", "BM_MixerCycle/mute", 1, "BM_MixerCycleLimit/mute", 1, "<= 2"}};
nbbench::RatioRegistration mixerCycleCreateRatio{{"mixer_cycle_create_remove_vs_limit",
                                                  "BM_MixerCycle/create_remove", 1,
                                                  "BM_MixerCycleLimit/create_remove", 1, "<= 2"}};

// ---- 40,000 ids that share a bucket under an identity hash ------------------
//
// The ids that move (L) and the ids the destination holds (H) are, in the
// hostile case, all equal modulo the bucket count a hash table of 40,000
// entries gets (L multiples of it, H one more), so an identity hash puts
// each set into one bucket; in the typical case they are random. Iterations
// move L from stack 1 to stack 2 of display 0 and back.

constexpr size_t kCollidingCount = 40000;

// L and H for the hostile (colliding) or the typical (random) case.
void moveSets(bool colliding, std::vector<uint32_t>* moving, std::vector<uint32_t>* held) {
    if (colliding) {
        std::unordered_set<uint32_t> table;
        table.reserve(kCollidingCount);
        const uint32_t buckets = static_cast<uint32_t>(table.bucket_count());
        for (uint32_t i = 1; i <= kCollidingCount; ++i) {
            moving->push_back(i * buckets);
            held->push_back(i * buckets + 1);
        }
        return;
    }
    std::mt19937 random(40000);
    std::unordered_set<uint32_t> seen;
    std::uniform_int_distribution<uint32_t> id(1, 0x7fffffffu);
    while (moving->size() < kCollidingCount) {
        uint32_t next = id(random);
        if (seen.insert(next).second) moving->push_back(next);
    }
    while (held->size() < kCollidingCount) {
        uint32_t next = id(random);
        if (seen.insert(next).second) held->push_back(next);
    }
}

std::string joined(const std::vector<uint32_t>& ids) {
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(ids[i]);
    }
    return text;
}

void BM_MixerMoveHostile(benchmark::State& state, bool colliding) {
    std::vector<uint32_t> moving, held;
    moveSets(colliding, &moving, &held);
    const std::string movers = joined(moving);
    sp<AudioFlingerUtil> util = new AudioFlingerUtil();
    util->setParameters(createScreen(0, 1));
    util->setParameters(createScreen(0, 2));
    util->setParameters(displayChange(kNoDisplay, 0, 0, 1, movers));
    util->setParameters(displayChange(kNoDisplay, 0, 0, 2, joined(held)));
    const String8 there = displayChange(0, 1, 0, 2, movers);
    const String8 back = displayChange(0, 2, 0, 1, movers);
    util->setParameters(there);
    util->setParameters(muteScreen(0, 2, 1));
    const bool moved = util->isScreenMute(moving.back()) == 1;
    util->setParameters(back);
    util->setParameters(muteScreen(0, 2, 0));
    if (!moved || util->isScreenMute(moving.back()) != 0) {
        state.SkipWithError("the ids did not move");
        return;
    }
    bool forward = true;
    for (auto _ : state) {
        int result = util->setParameters(forward ? there : back);
        benchmark::DoNotOptimize(result);
        forward = !forward;
    }
}
BENCHMARK_CAPTURE(BM_MixerMoveHostile, colliding, true)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nbbench::counted<2>);
BENCHMARK_CAPTURE(BM_MixerMoveHostile, random, false)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nbbench::counted<2>);

nbbench::RatioRegistration mixerCollidingRatio{{"move_colliding_vs_random_mixer",
                                                "BM_MixerMoveHostile/colliding", 1,
                                                "BM_MixerMoveHostile/random", 1, "<= 2"}};

// ---- 10^5 thread records made in descending against ascending order -------

constexpr int kRecords = 100000;

void BM_ThreadRecords(benchmark::State& state, bool descending) {
    const String8 text("smartaudio=1;smartpids=5");
    for (auto _ : state) {
        sp<AudioFlingerUtil> util = new AudioFlingerUtil();
        for (int i = 0; i < kRecords; ++i) {
            util->prepareThreadSetParameters(descending ? kRecords - i : i + 1, text);
        }
        int found = util->shouldInvalidateTrack(kRecords / 2, 5, 0, 0);
        benchmark::DoNotOptimize(found);
        for (int i = 0; i < kRecords; ++i) {
            util->endThreadSetParameters(descending ? kRecords - i : i + 1);
        }
    }
}
BENCHMARK_CAPTURE(BM_ThreadRecords, ascending, false)
    ->Unit(benchmark::kMillisecond)
    ->Apply(nbbench::counted<1>);
BENCHMARK_CAPTURE(BM_ThreadRecords, descending, true)
    ->Unit(benchmark::kMillisecond)
    ->Apply(nbbench::counted<1>);

nbbench::RatioRegistration threadRecordsRatio{{"thread_records_descending_vs_ascending",
                                               "BM_ThreadRecords/descending", 1,
                                               "BM_ThreadRecords/ascending", 1, "<= 2"}};

}  // namespace
