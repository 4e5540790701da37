// Creator-pid tagging of track requests.
//
// A media client that builds an audio track request marks two 32-bit words
// of it with its process id, so that the audio services can tell which
// process created the track even when the request reaches them through
// another process. The services recover the pid and restore the words with
// their checkSmartID (AudioFlingerUtil::checkSmartID on the mixer side,
// AudioPolicyManagerUtil::checkSmartID on the policy side).
//
// Layout of a tagged pair:
//
//   first word   bit 31: 1 (the tag)   bits 30..15: pid bits 15..0
//                bits 14..0: the caller's own value
//   second word  bits 31..16: pid bits 31..16
//                bits 15..0: the caller's own bits
//
//   uint32_t first = 5, second = 0x10;
//   enableSmartID(&first, &second, 0x12345);   // 1; first 0x91A28005, second 0x10010
//   enableSmartID(&first, &second, 0x12345);   // 0: already tagged, unchanged
//
// REQUIRES: the first word's own value fits in its low 15 bits and the
// second word's high half is zero; the tag is ORed in over those bits.
#pragma once

#include <stdint.h>

#include "nbfunc_export.h"

namespace android {

// Tags the word pair with pid, or with the calling pid of the current
// binder call when pid is 0 (an error is logged when that is 0 as well,
// and the words are tagged with 0). Returns 1 when it tagged the words, 0
// when the first word was already tagged (nothing changed).
NBFUNC_EXPORT int enableSmartID(uint32_t* first, uint32_t* second, uint32_t pid);

}  // namespace android
