// Reading decimal numbers out of parameter values and command fields.
//
// The rules are those of atoi and sscanf("%d"): leading white space, an
// optional sign, then decimal digits; whatever follows the digits is
// ignored ("12abc" reads 12). Unlike those calls, a number beyond the 32-bit
// range has a defined result: it saturates to INT32_MAX or INT32_MIN.
//
// readFloat takes exactly the text that sscanf("%f") takes (see there), with
// a defined result for every input.
//
// Every place in this library that reads a number from text uses these.
#pragma once

#include <ctype.h>
#include <stdint.h>

namespace android {

// Reads the number at the start of text into *value. Returns false, leaving
// *value alone, when text (after white space and sign) holds no digit.
bool readInt32(const char* text, int32_t* value);

// The atoi form: the number at the start of text, or 0 when there is none
// (also for a null text).
int32_t readInt32Or0(const char* text);

// readInt32 on a non-null text that also tells where the reading stopped:
// *stop is past the last digit, or where the white space and sign ended
// when there is no digit (then *value is left alone). For lists, where the
// next field starts there: each byte is looked at once.
inline bool readInt32At(const char* text, int32_t* value, const char** stop) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    bool negative = false;
    // A value or a list's field starts with its digit: the C library's
    // class table is asked only when it does not.
    if (static_cast<unsigned>(*p - '0') >= 10u) {
        while (isspace(*p)) ++p;
        if (*p == '+' || *p == '-') {
            negative = *p == '-';
            ++p;
        }
    }
    const unsigned char* digits = p;
    // Past the range the number saturates. Ten digits fit 64 bits, so the
    // digits are gathered without a check each; only a longer run is looked
    // at again, for leading zeros, which do not count.
    uint64_t magnitude = 0;
    for (unsigned digit; (digit = static_cast<unsigned>(*p - '0')) < 10u; ++p) {
        magnitude = magnitude * 10 + digit;
    }
    *stop = reinterpret_cast<const char*>(p);
    if (p == digits) return false;
    if (p - digits > 10) {
        while (*digits == '0') ++digits;
        if (p - digits > 10) magnitude = UINT64_MAX;
    }
    const uint64_t limit = uint64_t{INT32_MAX} + (negative ? 1 : 0);
    if (magnitude > limit) magnitude = limit;
    *value = static_cast<int32_t>(negative ? 0 - magnitude : magnitude);
    return true;
}

// readInt32Or0 on a non-null text, with where the reading stopped as
// readInt32At tells it.
inline int32_t readInt32Or0At(const char* text, const char** stop) {
    int32_t value = 0;
    return readInt32At(text, &value, stop) ? value : 0;
}

// Reads the float at the start of text as sscanf("%f") does in the C
// locale: leading white space, an optional sign, then a decimal number with
// an optional exponent, a hexadecimal one ("0x1.8p3"), "inf", "infinity" or
// "nan" (letters in any case); whatever follows is ignored. Returns false,
// leaving *value alone, where sscanf converts nothing: also for "0x" without
// a hexadecimal digit, "infin" (neither "inf" nor "infinity" once "infi" has
// been read) and "nan(" (only "nan" is taken; the parenthesised part is not,
// so the result is the plain NaN). Out-of-range values give infinity or
// zero as strtof does.
bool readFloat(const char* text, float* value);

}  // namespace android
