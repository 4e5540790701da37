// Keys for the hash tables that hold ids sent from outside: a value nobody
// outside the process can predict, so that ids cannot be chosen to share
// slots.
//
//   uint64_t key = randomOddKey(this, 0);
//   key = randomOddKey(this, key);   // another one, where that one was unfit
#pragma once

#include <stdint.h>

namespace android {

// An odd value from the kernel's generator, or where that fails from the
// clock, the address of the object that asks and the previous key.
uint64_t randomOddKey(const void* self, uint64_t previous);

}  // namespace android
