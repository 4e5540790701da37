// Marks what libnbfunc exports. The library is built with hidden visibility,
// so only declarations carrying NBFUNC_EXPORT can reach its dynamic symbol
// table; the linker's version script then admits exactly the listed ones.
#pragma once

#define NBFUNC_EXPORT __attribute__((visibility("default")))
