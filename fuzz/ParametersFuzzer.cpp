// Parameter strings from anywhere: parse, read every pair and every kind of
// value, write back, and check that writing back is a fixed point.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <standin/LogSink.h>

#include "audio/common/AudioParameter.h"

using android::AudioParameter;
using android::String8;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    standin_log_set_stderr(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AudioParameter param(String8(reinterpret_cast<const char*>(data), size));
    String8 key, value;
    unsigned int pairs = 0;
    for (; param.getAt(pairs, key, value) == 0; ++pairs) {
        String8 got;
        if (param.get(key, got) != 0 || got != value) abort();
        int i = 0;
        float f = 0;
        param.getInt(key, i);
        param.getFloat(key, f);
    }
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
