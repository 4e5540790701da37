// The sensor device's rate limit: a type delivers at most one event per
// delay. The delay is held in microseconds and the comparison is in that
// unit, so a record comes too soon when (elapsed / 1000) < delay, elapsed
// being the nanoseconds since the type's last delivered event (the
// division truncates towards zero).
#pragma once

#include <stdint.h>

namespace android {

// True when a record elapsedNs after its type's last delivered event comes
// too soon for the type's delay (microseconds), which then drops it.
//
// It runs once for every record a peer sends, so it does without the
// division where it can: for a delay above 0, (elapsed / 1000) < delay
// holds exactly when elapsed < delay * 1000. Only a delay of 0 or below,
// which a host may write into its State, still divides, and only for an
// elapsed time below the product.
//
// Example:
//   if (comesTooSoon(now - state->timestamp, state->delay)) continue;  // dropped
inline bool comesTooSoon(int64_t elapsedNs, int32_t delayMicros) {
    return elapsedNs < int64_t{delayMicros} * 1000 &&
           (delayMicros > 0 || elapsedNs / 1000 < delayMicros);
}

}  // namespace android
