// Parameter strings from anywhere: parse, read every pair and every kind of
// value, write back, and check that writing back is a fixed point. The pairs
// are held against a plain model (split at ";" up to the first zero byte,
// key before the first "=", the last value of a key kept, strcmp order), and
// getFloat against sscanf("%f") itself, bit for bit.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

#include <standin/LogSink.h>

#include "audio/common/AudioParameter.h"

using android::AudioParameter;
using android::String8;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    standin_log_set_stderr(0);
    return 0;
}

namespace {

struct StrcmpLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcmp(a.c_str(), b.c_str()) < 0;
    }
};

typedef std::map<std::string, std::string, StrcmpLess> Model;

Model modelOf(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();
    Model model;
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find(';', start);
        if (stop == std::string::npos) stop = text.size();
        if (stop > start) {
            const std::string segment = text.substr(start, stop - start);
            const size_t eq = segment.find('=');
            if (eq == std::string::npos) {
                model[segment] = "";
            } else {
                model[segment.substr(0, eq)] = segment.substr(eq + 1);
            }
        }
        start = stop + 1;
    }
    return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AudioParameter param(String8(reinterpret_cast<const char*>(data), size));
    const Model model = modelOf(data, size);
    String8 key, value;
    unsigned int pairs = 0;
    auto expected = model.begin();
    for (; param.getAt(pairs, key, value) == 0; ++pairs, ++expected) {
        if (expected == model.end() || expected->first != key.c_str() ||
            expected->second != value.c_str())
            abort();
        String8 got;
        if (param.get(key, got) != 0 || got != value) abort();
        int i = 0;
        param.getInt(key, i);
        float f = -7.0f, scanned = -7.0f;
        const int status = param.getFloat(key, f);
        const bool converts = sscanf(value.c_str(), "%f", &scanned) == 1;
        if (status != (converts ? 0 : -38)) abort();
        if (!converts) scanned = 0.0f;
        if (memcmp(&f, &scanned, sizeof(f)) != 0) abort();
    }
    if (expected != model.end()) abort();
    String8 text = param.toString();

    AudioParameter again(text);
    if (again.toString() != text) abort();  // normalising is idempotent
    if (again.getAt(pairs, key, value) == 0) abort();

    // Writing numbers back in never fails and replaces in place.
    AudioParameter edit(text);
    if (size >= 4) {
        int n;
        memcpy(&n, data, sizeof(n));
        float f;
        memcpy(&f, data, sizeof(f));
        edit.addInt(String8("smartaudio"), n);
        edit.addFloat(String8("f"), f);
        int back = 0;
        if (edit.getInt(String8("smartaudio"), back) != 0 || back != n) abort();
    }
    edit.remove(String8("smartaudio"));
    edit.toString();
    return 0;
}
