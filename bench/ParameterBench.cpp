// Parsing and writing back parameter strings, against a plain std::map
// split-and-join that gives the same text.
#include <map>
#include <string>

#include <benchmark/benchmark.h>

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
BENCHMARK(BM_ParamParse_Ours);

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
BENCHMARK(BM_ParamParse_Map);

nbbench::RatioRegistration paramRatio{
    {"param_parse_vs_map", "BM_ParamParse_Map", 1, "BM_ParamParse_Ours", 1, ">= 2"}};

}  // namespace
