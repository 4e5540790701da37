// Reading decimal numbers out of parameter values and command fields.
//
// The rules are those of atoi and sscanf("%d"): leading white space, an
// optional sign, then decimal digits; whatever follows the digits is
// ignored ("12abc" reads 12). Unlike those calls, a number beyond the 32-bit
// range has a defined result: it saturates to INT32_MAX or INT32_MIN.
//
// Every place in this library that reads a number from text uses these.
#pragma once

#include <stdint.h>

namespace android {

// Reads the number at the start of text into *value. Returns false, leaving
// *value alone, when text (after white space and sign) holds no digit.
bool readInt32(const char* text, int32_t* value);

// The atoi form: the number at the start of text, or 0 when there is none
// (also for a null text).
int32_t readInt32Or0(const char* text);

}  // namespace android
