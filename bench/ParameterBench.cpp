// Parsing and writing back parameter strings: against a plain std::map
// split-and-join that gives the same text, against a hand-written lower
// bound of the same work, and with 10^5 keys in descending against
// ascending order (the order must not change the cost's growth).
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "Counted.h"
#include "Ratios.h"
#include "audio/common/AudioParameter.h"

namespace {

const char* const kMessages[] = {
    "smartaudio=1;smartdst=7;smartdstdisplay=1;smartoutput=13;smartpids=812,815;smartsrc=3;"
    "smartsrcdisplay=0;smartstream=11",
    "smartaudio=1;smartcreatescreen=7;smartdisplay=1",
};

std::string mapNormalise(const std::string& text) {
    std::map<std::string, std::string> pairs;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            size_t eq = text.find('=', start);
            if (eq == std::string::npos || eq > end) {
                pairs[text.substr(start, end - start)] = "";
            } else {
                pairs[text.substr(start, eq - start)] = text.substr(eq + 1, end - eq - 1);
            }
        }
        start = end + 1;
    }
    std::string out;
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        if (it != pairs.begin()) out += ';';
        out += it->first;
        out += '=';
        out += it->second;
    }
    return out;
}

void BM_ParamParse_Ours(benchmark::State& state) {
    const android::String8 texts[] = {android::String8(kMessages[0]),
                                      android::String8(kMessages[1])};
    for (auto _ : state) {
        for (const android::String8& text : texts) {
            android::AudioParameter param(text);
            android::String8 out = param.toString();
            benchmark::DoNotOptimize(out.c_str());
        }
    }
}
BENCHMARK(BM_ParamParse_Ours)->Apply(nbbench::counted<256>);

void BM_ParamParse_Map(benchmark::State& state) {
    const std::string texts[] = {kMessages[0], kMessages[1]};
    for (const std::string& text : texts) {
        android::AudioParameter param{android::String8(text.c_str())};
        if (mapNormalise(text) != param.toString().c_str()) {
            state.SkipWithError("baseline and library disagree");
            return;
        }
    }
    for (auto _ : state) {
        for (const std::string& text : texts) {
            std::string out = mapNormalise(text);
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_ParamParse_Map)->Apply(nbbench::counted<256>);

// The lower bound of parse + toString: the least a correct version does.
// It reads the segments as views into the text, orders them by key (the
// last of a repeated key kept), holds each pair as the two String8 a reader
// of the list gets (the same types the library hands out), and writes the
// text into one buffer. It keeps no copy of the source text and no keyed
// container beyond one sorted array.
struct View {
    const char* key;
    size_t keyLength;
    const char* value;
    size_t valueLength;
};

bool keyLess(const View& a, const View& b) {
    int order = memcmp(a.key, b.key, std::min(a.keyLength, b.keyLength));
    return order != 0 ? order < 0 : a.keyLength < b.keyLength;
}

bool keyEqual(const View& a, const View& b) {
    return a.keyLength == b.keyLength && memcmp(a.key, b.key, a.keyLength) == 0;
}

struct LimitList {
    std::vector<std::pair<android::String8, android::String8>> pairs;

    explicit LimitList(const android::String8& source) {
        const char* text = source.c_str();
        const char* end = text + source.length();
        // Room for every segment: on the stack for a message's few.
        size_t room = 1;
        for (const char* p = text; (p = static_cast<const char*>(memchr(p, ';', end - p))); ++p)
            ++room;
        View local[16];
        std::vector<View> heap(room > 16 ? room : 0);
        View* views = room > 16 ? heap.data() : local;
        size_t count = 0;
        for (const char* segment = text; segment < end;) {
            const char* stop = static_cast<const char*>(memchr(segment, ';', end - segment));
            if (stop == nullptr) stop = end;
            if (stop > segment) {
                const char* eq = static_cast<const char*>(memchr(segment, '=', stop - segment));
                View v = eq ? View{segment, size_t(eq - segment), eq + 1, size_t(stop - eq - 1)}
                            : View{segment, size_t(stop - segment), stop, 0};
                // Insertion in key order; a repeated key takes the later value.
                size_t at = count;
                while (at > 0 && keyLess(v, views[at - 1])) --at;
                if (at > 0 && keyEqual(v, views[at - 1])) {
                    views[at - 1] = v;
                } else {
                    memmove(views + at + 1, views + at, (count - at) * sizeof(View));
                    views[at] = v;
                    ++count;
                }
            }
            segment = stop + 1;
        }
        pairs.reserve(count);
        for (size_t i = 0; i < count; ++i)
            pairs.emplace_back(android::String8(views[i].key, views[i].keyLength),
                               android::String8(views[i].value, views[i].valueLength));
    }

    android::String8 toString() const {
        size_t length = pairs.empty() ? 0 : pairs.size() - 1;
        for (const auto& pair : pairs) length += pair.first.length() + 1 + pair.second.length();
        // One byte more for the terminator: the platform's unlockBuffer ends
        // the text only when its length changes.
        android::String8 text;
        char* out = text.lockBuffer(length + 1);
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (i > 0) *out++ = ';';
            memcpy(out, pairs[i].first.c_str(), pairs[i].first.length());
            out += pairs[i].first.length();
            *out++ = '=';
            memcpy(out, pairs[i].second.c_str(), pairs[i].second.length());
            out += pairs[i].second.length();
        }
        *out = '\0';
        text.unlockBuffer(length);
        return text;
    }
};

// The same text and the same pairs as the library, for both messages.
bool limitAgrees() {
    const char* const others[] = {"b=2;a=1;;b=3;=x;a;c=d=e;;", "", ";;",
                                  "t=1;s=2;r=3;q=4;p=5;o=6;n=7;m=8;l=9;k=10;j=11;i=12;h=13;g=14;"
                                  "f=15;e=16;d=17;c=18;b=19;a=20;a=21;k=22"};
    std::vector<const char*> all(std::begin(kMessages), std::end(kMessages));
    all.insert(all.end(), std::begin(others), std::end(others));
    for (const char* message : all) {
        const android::String8 text(message);
        android::AudioParameter param(text);
        LimitList limit(text);
        if (limit.toString() != param.toString()) return false;
        android::String8 key, value;
        for (size_t i = 0; i < limit.pairs.size(); ++i) {
            if (param.getAt(static_cast<unsigned int>(i), key, value) != 0 ||
                key != limit.pairs[i].first || value != limit.pairs[i].second)
                return false;
        }
        if (param.getAt(static_cast<unsigned int>(limit.pairs.size()), key, value) == 0)
            return false;
    }
    return true;
}

void BM_ParamParse_Limit(benchmark::State& state) {
    if (!limitAgrees()) {
        state.SkipWithError("lower bound and library disagree");
        return;
    }
    const android::String8 texts[] = {android::String8(kMessages[0]),
                                      android::String8(kMessages[1])};
    for (auto _ : state) {
        for (const android::String8& text : texts) {
            LimitList list(text);
            android::String8 out = list.toString();
            benchmark::DoNotOptimize(out.c_str());
        }
    }
}
BENCHMARK(BM_ParamParse_Limit)->Apply(nbbench::counted<256>);

// 10^5 distinct keys ("k00000=0;k00001=1;...", about 1.1 MB) in ascending
// or descending order; the list made from either is the same.
constexpr int kManyKeys = 100000;

android::String8 manyKeys(bool descending) {
    std::string text;
    char segment[32];
    for (int i = 0; i < kManyKeys; ++i) {
        const int n = descending ? kManyKeys - 1 - i : i;
        snprintf(segment, sizeof(segment), "k%05d=%d;", n, n * 7);
        text += segment;
    }
    return android::String8(text.c_str());
}

void parseManyKeys(benchmark::State& state, bool descending) {
    const android::String8 text = manyKeys(descending);
    {
        android::AudioParameter param(text);
        android::AudioParameter other(manyKeys(!descending));
        if (param.toString() != other.toString()) {
            state.SkipWithError("key order changed the list");
            return;
        }
    }
    for (auto _ : state) {
        android::AudioParameter param(text);
        benchmark::DoNotOptimize(&param);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.length()));
}

void BM_ParamParseKeys_Ascending(benchmark::State& state) { parseManyKeys(state, false); }
BENCHMARK(BM_ParamParseKeys_Ascending)->Unit(benchmark::kMillisecond)->Apply(nbbench::counted<1>);

void BM_ParamParseKeys_Descending(benchmark::State& state) { parseManyKeys(state, true); }
BENCHMARK(BM_ParamParseKeys_Descending)->Unit(benchmark::kMillisecond)->Apply(nbbench::counted<1>);

// Reported only: std::string keeps these short keys and values without an
// allocation, and String8, as on the platform, allocates each one, so this
// pair weighs the string types more than the parsing. The lower bound below,
// which holds the same String8 pairs, is the figure with a target.
nbbench::RatioRegistration paramRatio{
    {"param_parse_vs_map_baseline", "BM_ParamParse_Map", 1, "BM_ParamParse_Ours", 1, ""}};
nbbench::RatioRegistration paramLimitRatio{
    {"param_parse_vs_limit", "BM_ParamParse_Ours", 1, "BM_ParamParse_Limit", 1, "<= 1.5"}};
nbbench::RatioRegistration parseOrderRatio{{"parse_descending_vs_ascending",
                                            "BM_ParamParseKeys_Descending", 1,
                                            "BM_ParamParseKeys_Ascending", 1, "<= 2"}};

}  // namespace
