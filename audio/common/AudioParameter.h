// A list of key-value pairs in the text form both audio services speak:
// "key=value" pairs joined by ";".
//
// Parsing splits the text at ";" (empty segments vanish), takes the bytes
// before the first "=" as the key and the rest as the value, and keeps the
// last value of a repeated key. Keys and values are raw bytes: nothing is
// trimmed and case matters. toString() writes the pairs in ascending strcmp
// order of their keys, so parsing and serialising normalise a text:
//
//   AudioParameter p(String8("b=2;a=1;;b=3"));
//   p.toString();                           // "a=1;b=3"
//   AudioParameter(String8("a=b=c"))        // key "a", value "b=c"
//   AudioParameter(String8("a"))            // key "a", value ""; toString "a="
//
// Results are status codes: 0 success, BAD_VALUE (-22) for an absent key or
// an index out of range, INVALID_OPERATION (-38) for a value that holds no
// number, ALREADY_EXISTS (-17) when add() replaced a present key's value.
//
// An AudioParameter belongs to the thread that made it; it has no lock.
#pragma once

#include <utils/Errors.h>
#include <utils/KeyedVector.h>
#include <utils/String8.h>

#include "nbfunc_export.h"

namespace android {

class NBFUNC_EXPORT AudioParameter {
public:
    AudioParameter();
    AudioParameter(const String8& keyValuePairs);  // NOLINT: implicit, as hosts use it
    virtual ~AudioParameter();

    // Common keys of the platform's audio parameters.
    static const char* const keyRouting;
    static const char* const keySamplingRate;
    static const char* const keyFormat;
    static const char* const keyChannels;
    static const char* const keyFrameCount;
    static const char* const keyInputSource;
    static const char* const keyScreenState;
    static const char* const keyDevShutdown;

    // The pairs in key order, "k=v" joined by ";"; "" for an empty list.
    String8 toString();

    // 0 when key was new, ALREADY_EXISTS when it was present (value replaced).
    status_t add(const String8& key, const String8& value);
    // value written with "%d".
    status_t addInt(const String8& key, int value);
    // value written with "%.10f" and cut to 22 characters where that drops
    // only fractional digits; integer digits are never dropped.
    status_t addFloat(const String8& key, float value);
    status_t remove(const String8& key);

    // 0 with value copied out, or BAD_VALUE leaving value untouched.
    status_t get(const String8& key, String8& value);
    // Sets value to 0 first; then 0 (number stored), BAD_VALUE (key absent)
    // or INVALID_OPERATION (no number). "12abc" reads 12; numbers beyond the
    // 32-bit range saturate.
    status_t getInt(const String8& key, int& value);
    // As getInt, for a float: takes exactly what sscanf("%f") takes ("1e5",
    // "0x1p-2", "-inf", "nan"; not "0x" or "infin"), with a defined result
    // for every input (out of range: infinity or 0).
    status_t getFloat(const String8& key, float& value);
    // The pair at index in key order, or BAD_VALUE when index >= size.
    status_t getAt(unsigned int index, String8& key, String8& value);

private:
    AudioParameter(const AudioParameter&) = delete;
    AudioParameter& operator=(const AudioParameter&) = delete;

    String8 mKeyValuePairs;
    KeyedVector<String8, String8> mParameters;
};

}  // namespace android
