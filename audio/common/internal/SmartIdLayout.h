// Where a creator-pid tag sits in the two words of a track request: the one
// layout that enableSmartID writes and both services' checkSmartID read.
//
//   first word   bit 31: the tag   bits 30..15: pid bits 15..0
//                bits 14..0: the caller's own value
//   second word  bits 31..16: pid bits 31..16
//                bits 15..0: the caller's own bits
//
// The mixer gives the caller back all 16 own bits of the second word; the
// policy has always kept only the low 12 of them, and hosts rely on each.
//
//   uint32_t pid = 0;
//   if (untagSmartID(&first, &second, &pid, kSecondOwnBits)) ...
#pragma once

#include <stdint.h>

namespace android {

constexpr uint32_t kSmartIdTag = 0x80000000u;
constexpr unsigned kPidLowShift = 15;
constexpr uint32_t kPidLowBits = 0xffffu;
constexpr uint32_t kPidHighBits = 0xffff0000u;
constexpr uint32_t kFirstOwnBits = 0x7fffu;
constexpr uint32_t kSecondOwnBits = 0xffffu;
constexpr uint32_t kPolicySecondOwnBits = 0xfffu;

inline bool smartIdTagged(uint32_t first) { return (first & kSmartIdTag) != 0; }

// Puts the tag for pid over the words' own bits.
inline void tagSmartID(uint32_t* first, uint32_t* second, uint32_t pid) {
    *second |= pid & kPidHighBits;
    *first |= kSmartIdTag | ((pid & kPidLowBits) << kPidLowShift);
}

// When *first is tagged: stores the pid, keeps the first word's own bits
// and secondKept of the second, and returns 1; otherwise returns 0 and
// changes nothing.
inline int untagSmartID(uint32_t* first, uint32_t* second, uint32_t* pid, uint32_t secondKept) {
    if (!smartIdTagged(*first)) return 0;
    *pid = ((*first >> kPidLowShift) & kPidLowBits) | (*second & kPidHighBits);
    *first &= kFirstOwnBits;
    *second &= secondKept;
    return 1;
}

}  // namespace android
