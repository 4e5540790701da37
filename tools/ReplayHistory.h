// What a replay (or a pair of dumps) showed, kept for the views that come
// after it: the events in order with their source line, log time and
// reason; for each pid, where the mixer and the policy held it and whether
// it was muted, from the event that changed it on; and every display and
// stack seen. The timeline and the HTML page are drawn from it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Registry.h"

namespace nbhost {

struct Place {
    bool held = false;  // false: no stack holds the pid
    uint32_t display = 0;
    uint32_t stack = 0;
    bool operator==(const Place& o) const {
        return held == o.held && (!held || (display == o.display && stack == o.stack));
    }
    bool operator!=(const Place& o) const { return !(*this == o); }
    std::string text() const;  // "display 1 stack 7" or "nowhere"
};

struct PidState {
    Place mixer;         // the first stack of the mixer's mirror holding it
    Place policy;        // the first stack of the policy's registry holding it
    bool muted = false;  // that mixer stack's flag, what isScreenMute answers
    bool operator==(const PidState& o) const {
        return mixer == o.mixer && policy == o.policy && muted == o.muted;
    }
    bool operator!=(const PidState& o) const { return !(*this == o); }
    // "display 1 stack 7, muted", with "(policy: ...)" when the policy differs.
    std::string text() const;
};

struct HistoryEvent {
    int line = 0;
    std::string time;     // the log's timestamp, when the line has one
    double seconds = -1;  // that time in seconds (for an axis), or -1
    std::string kind;     // report, message, track, mute, external, output,
                          // property, dump, drift, error
    std::string text;
    std::string reason;
    std::vector<uint32_t> pids;  // the pids the event is about
};

struct PidChange {
    size_t event;  // index into events
    PidState state;
};

// Which of the two services holds a lane (a display's stack) from an event
// on: kPolicy or kMixer alone, both, or neither.
struct LaneChange {
    enum Sides { kNeither = 0, kPolicy = 1, kMixer = 2, kBoth = 3 };
    size_t event;
    int sides;
};

struct ReplayHistory {
    using Lane = std::pair<uint32_t, uint32_t>;  // (display, stack)
    std::vector<HistoryEvent> events;
    std::map<uint32_t, std::vector<PidChange>> pids;
    std::set<Lane> lanes;  // as seen
    // For each lane seen, which service held it, from the event that
    // changed it on (kept only when a view will be drawn).
    std::map<Lane, std::vector<LaneChange>> laneSides;

    // false: no view will be drawn, so only each pid's last state is kept
    // and events are counted, not stored: memory stays with the registry
    // however long the input.
    bool keep = true;
    size_t counted = 0;

    size_t add(HistoryEvent event) {
        if (!keep) return counted++;
        events.push_back(std::move(event));
        return events.size() - 1;
    }
    // Records state for pid from event on, when it differs from the last.
    // Returns whether it did.
    bool setState(uint32_t pid, const PidState& state, size_t event);
    // Records the lanes the two registries hold after event: each lane
    // seen, and where one service gained or lost one, which holds it now.
    void setLanes(const Registry& policy, const Registry& mixer, size_t event);
};

}  // namespace nbhost
