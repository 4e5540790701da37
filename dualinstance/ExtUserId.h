// Extended user ids: how the processes of an app's second instance are told
// apart from the first instance's. An extended id is the real user id times
// ten plus a one-digit type:
//
//   type 2 -> instance 0      type 4 -> instance 1      type 1 -> instance -1
//
// Any other last digit (0, 3, 5..9, and every negative id, whose remainder
// is 0 or below) marks an ordinary id, which is its own real user id.
//
//   id    type  ordinary  real  instance
//   0     0     1         0     -1
//   12    2     0         1     0
//   104   4     0         10    1
//   13    3     1         13    -1
//   -12   -2    1         -12   -1
//
// Note: a real secondary user whose id ends in 1, 2 or 4 (11, 12, 14) reads
// as an extended id of user 1. Extended ids exist for real ids from
// -214748364 to 214748364; beyond that the arithmetic wraps in 32 bits.
//
// No state; safe from any thread.
#pragma once

#include "nbfunc_export.h"

// realUserId * 10 + type when type is 1, 2 or 4; any other type counts as 1.
//   buildExtUserId(10, 2) == 102, buildExtUserId(10, 0) == 101
NBFUNC_EXPORT int buildExtUserId(int realUserId, int type);

// id % 10, truncating (negative for a negative id).
NBFUNC_EXPORT int getTypeOfUser(int id);

// 1 when the id's type is not 1, 2 or 4, else 0.
NBFUNC_EXPORT int isOrigUserId(int id);

// The extended id of id's real user for an instance: type 2 for instance 0,
// 4 for a positive instance, 1 for a negative one. An extended id loses its
// own type first: getExtUserId(102, 5) == 104.
NBFUNC_EXPORT int getExtUserId(int id, int instance);

extern "C" {

// id itself when it is ordinary, else id / 10.
NBFUNC_EXPORT int getRealUserId(int id);

// -1 for an ordinary id and for type 1; 0 for type 2; 1 for type 4.
NBFUNC_EXPORT int getInstanceId(int id);

}  // extern "C"
