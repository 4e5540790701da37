#include "ReplayHistory.h"

#include <algorithm>

namespace nbhost {

std::string Place::text() const {
    if (!held) return "nowhere";
    return "display " + std::to_string(static_cast<int32_t>(display)) + " stack " +
           std::to_string(static_cast<int32_t>(stack));
}

std::string PidState::text() const {
    std::string t = mixer.text();
    if (mixer.held) t += muted ? ", muted" : ", not muted";
    if (policy != mixer) t += " (policy: " + policy.text() + ")";
    return t;
}

bool ReplayHistory::setState(uint32_t pid, const PidState& state, size_t event) {
    std::vector<PidChange>& changes = pids[pid];
    if (changes.empty() ? state == PidState() : changes.back().state == state) return false;
    if (!keep && !changes.empty()) {
        changes.back() = {event, state};
    } else {
        changes.push_back({event, state});
    }
    // The event that moved or muted the pid is about it too, so that the
    // views keep it with the pid's own events.
    if (keep && event < events.size()) {
        std::vector<uint32_t>& about = events[event].pids;
        if (std::find(about.begin(), about.end(), pid) == about.end()) about.push_back(pid);
    }
    return true;
}

void ReplayHistory::setLanes(const Registry& policy, const Registry& mixer, size_t event) {
    std::map<Lane, int> now;
    for (const auto& d : policy.displays)
        for (const auto& s : d.second.stacks) now[{d.first, s.first}] |= LaneChange::kPolicy;
    for (const auto& d : mixer.displays)
        for (const auto& s : d.second.stacks) now[{d.first, s.first}] |= LaneChange::kMixer;
    for (const auto& entry : now) lanes.insert(entry.first);
    if (!keep) return;
    // Lanes held now whose sides changed, then lanes held before and now by
    // neither.
    for (const auto& [lane, sides] : now) {
        std::vector<LaneChange>& changes = laneSides[lane];
        if (changes.empty() || changes.back().sides != sides) changes.push_back({event, sides});
    }
    for (auto& [lane, changes] : laneSides) {
        if (!now.count(lane) && !changes.empty() && changes.back().sides != LaneChange::kNeither)
            changes.push_back({event, LaneChange::kNeither});
    }
}

}  // namespace nbhost
