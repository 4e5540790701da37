// How much the display registries of the two audio services keep, at most.
//
// The commands and parameter strings come from outside the services (any
// app that may change audio settings can send a parameter string), so what
// they can make a registry hold is bounded, and with it the memory and the
// cost of every later message. A message that would go past a bound is
// refused with a warning line; the registry stays as it was for that step.
// Both services apply the same bounds in the same steps, so a message the
// policy service sends never goes past one on the mixer side.
//
// A device drives a handful of displays with a few app stacks each, and a
// stack holds the process ids of the apps in it: tens of ids, a few
// thousand processes on the whole device. The bounds leave that far inside.
#pragma once

#include <stddef.h>

namespace android {

// Registered displays.
constexpr size_t kMaxDisplays = 64;
// Stacks of one display.
constexpr size_t kMaxStacksPerDisplay = 64;
// Ids in one command's or one message's id list.
constexpr size_t kMaxIdsPerMessage = 65536;
// Ids in every stack of the registry together (so in one stack too).
constexpr size_t kMaxIds = 65536;
// Bytes of one parameter string the mixer service reads (the longest id
// list, each id with its sign and a ",", fits with room to spare).
constexpr size_t kMaxMessageBytes = 1024 * 1024;

}  // namespace android
