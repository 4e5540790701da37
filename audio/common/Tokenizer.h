// The reentrant tokenizer with which both audio services split command
// payloads (at ":" and ">") and id lists (at ",").
//
// All state lives in the caller's text and cursor: pass the text on the
// first call with *saveptr null, then null on every following call, and
// stop at the first null result. Runs of delimiters, and delimiters at
// either end, produce no token, so empty fields vanish:
//
//   char text[] = "::a::b:";
//   char* cursor = nullptr;
//   my_strtok_r(text, ":", &cursor);     // "a"
//   my_strtok_r(nullptr, ":", &cursor);  // "b"
//   my_strtok_r(nullptr, ":", &cursor);  // null
//
// Each delimiter that ends a token is overwritten with a zero byte.
#pragma once

#include "nbfunc_export.h"

NBFUNC_EXPORT char* my_strtok_r(char* str, const char* delim, char** saveptr);

// The same as my_strtok_r; kept as a second name for callers that use it.
NBFUNC_EXPORT char* my_strtok(char* str, const char* delim, char** saveptr);
