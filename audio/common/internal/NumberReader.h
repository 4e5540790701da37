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
#include <string.h>

namespace android {

// Reads the number at the start of text into *value. Returns false, leaving
// *value alone, when text (after white space and sign) holds no digit.
bool readInt32(const char* text, int32_t* value);

// The atoi form: the number at the start of text, or 0 when there is none
// (also for a null text).
int32_t readInt32Or0(const char* text);

namespace number_reader {

// The reading of readInt32At, where atEnd(p) says that p is past the last
// byte that may be read: a reading that meets it stops there as at a byte
// that is no digit. With an atEnd that is always false it is the reading of
// a zero-terminated text.
template <typename AtEnd>
inline bool readInt32Until(const char* text, AtEnd atEnd, int32_t* value, const char** stop) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    bool negative = false;
    // A value or a list's field starts with its digit: the C library's
    // class table is asked only when it does not.
    if (atEnd(p) || static_cast<unsigned>(*p - '0') >= 10u) {
        while (!atEnd(p) && isspace(*p)) ++p;
        if (!atEnd(p) && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
    }
    const unsigned char* digits = p;
    // Past the range the number saturates. Ten digits fit 64 bits, so the
    // digits are gathered without a check each; only a longer run is looked
    // at again, for leading zeros, which do not count.
    uint64_t magnitude = 0;
    for (unsigned digit; !atEnd(p) && (digit = static_cast<unsigned>(*p - '0')) < 10u; ++p) {
        magnitude = magnitude * 10 + digit;
    }
    *stop = reinterpret_cast<const char*>(p);
    if (p == digits) return false;
    if (p - digits > 10) {
        while (digits < p && *digits == '0') ++digits;
        if (p - digits > 10) magnitude = UINT64_MAX;
    }
    const uint64_t limit = uint64_t{INT32_MAX} + (negative ? 1 : 0);
    if (magnitude > limit) magnitude = limit;
    *value = static_cast<int32_t>(negative ? 0 - magnitude : magnitude);
    return true;
}

}  // namespace number_reader

// readInt32 on a non-null text that also tells where the reading stopped:
// *stop is past the last digit, or where the white space and sign ended
// when there is no digit (then *value is left alone). For lists, where the
// next field starts there: each byte is looked at once.
inline bool readInt32At(const char* text, int32_t* value, const char** stop) {
    return number_reader::readInt32Until(
        text, [](const unsigned char*) { return false; }, value, stop);
}

// readInt32At on the text [text, end), which need not be terminated: no
// byte at or past end is read, and the reading stops at end as it would at
// a zero byte there.
inline bool readInt32At(const char* text, const char* end, int32_t* value, const char** stop) {
    const unsigned char* last = reinterpret_cast<const unsigned char*>(end);
    return number_reader::readInt32Until(
        text, [last](const unsigned char* p) { return p >= last; }, value, stop);
}

// readInt32At for the usual field of a list, one to seven digits, read
// eight bytes at a time: text[0, 8) must be readable (the bytes after the
// digits are looked at only to find where the digits end). Returns false,
// reading nothing into *value or *stop, for any other text (no digit first,
// or eight digits or more); readInt32At reads those.
inline bool readShortInt32At(const char* text, int32_t* value, const char** stop) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t chunk;
    memcpy(&chunk, text, sizeof(chunk));
    // Each byte as its digit's value; a byte that is no digit comes out
    // above 9, and its top bit is set here (no carry crosses a byte).
    const uint64_t values = chunk ^ 0x3030303030303030u;
    const uint64_t highBits = 0x8080808080808080u;
    const uint64_t notDigit = (values | ((values & ~highBits) + 0x7676767676767676u)) & highBits;
    if (notDigit == 0) return false;
    const unsigned count = static_cast<unsigned>(__builtin_ctzll(notDigit)) / 8;
    if (count == 0) return false;
    // The digits moved to the top bytes, as an eight-digit number with
    // leading zeros (the bytes after them shifted out), then put together
    // in pairs, fours and eights.
    uint64_t v = values << (64 - 8 * count);
    v = (v * 2561) >> 8;
    v = ((v & 0x00ff00ff00ff00ffu) * 6553601) >> 16;
    v = ((v & 0x0000ffff0000ffffu) * 42949672960001u) >> 32;
    *value = static_cast<int32_t>(v);
    *stop = text + count;
    return true;
#else
    (void)text;
    (void)value;
    (void)stop;
    return false;
#endif
}

// readInt32Or0 on a non-null text, with where the reading stopped as
// readInt32At tells it.
inline int32_t readInt32Or0At(const char* text, const char** stop) {
    int32_t value = 0;
    return readInt32At(text, &value, stop) ? value : 0;
}

// readInt32Or0At on the text [text, end), as readInt32At reads it there.
inline int32_t readInt32Or0At(const char* text, const char* end, const char** stop) {
    int32_t value = 0;
    return readInt32At(text, end, &value, stop) ? value : 0;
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
