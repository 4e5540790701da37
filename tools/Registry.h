// What one of the two audio services holds, as read from its dump: displays
// (the policy side also knows their type), the stacks of each display with
// their mute flag, and the process ids of each stack. Keys are kept in the
// services' own order, ascending unsigned (so display -1 comes last).
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nbhost {

struct Registry {
    struct Stack {
        bool muted = false;
        std::vector<int32_t> ids;
    };
    struct Display {
        bool hasType = false;  // the mixer's dump has no type
        int32_t type = 0;
        std::map<uint32_t, Stack> stacks;
    };
    std::map<uint32_t, Display> displays;

    // The first stack, in display then stack order, that holds pid (the one
    // whose flag the mixer's isScreenMute answers with); false when none.
    // count, when given, is set to the number of stacks that hold it.
    bool find(uint32_t pid, uint32_t& display, uint32_t& stack, int* count = nullptr) const;

    // For every pid held: that first stack, as (display, stack), in one
    // pass over the registry.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> firstPlaces() const;
};

// Where the two registries disagree about a fact both hold: a display or a
// stack that only one holds, a stack's ids, a stack's mute flag. subject
// names the display or stack ("display 1 stack 7"), aspect what about it
// ("stack", "ids", "mute"), text the difference in words.
struct Difference {
    std::string subject;
    std::string aspect;
    std::string text;
    std::string key() const { return subject + " " + aspect; }
};

// Differences between the policy's registry and the mixer's mirror (or
// any two registries, named first and second in the texts), in display
// and stack order. Ids are compared as collections (their order may
// differ; a repeated id counts as often as it is held); long lists are
// reduced to the ids only one side holds.
std::vector<Difference> compareRegistries(const Registry& policy, const Registry& mixer,
                                          const std::string& first = "policy",
                                          const std::string& second = "mixer");

// "display 1", "display 1 stack 7"; ids as the dumps print them (signed).
std::string placeName(uint32_t display, uint32_t stack);
std::string idsText(const std::vector<int32_t>& ids);

}  // namespace nbhost
