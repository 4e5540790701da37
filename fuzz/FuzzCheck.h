// The targets' assertions: a broken property is printed and the process
// aborts, which libFuzzer reports as a finding with the input that caused it.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#define NBFUZZ_CHECK(condition)                                                           \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                      \
        }                                                                                 \
    } while (0)
