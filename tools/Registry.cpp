#include "Registry.h"

#include <algorithm>
#include <iterator>

namespace nbhost {

namespace {

// Up to this many ids in the two lists together, a difference shows both.
constexpr size_t kListedIds = 16;

std::string number(uint32_t key) { return std::to_string(static_cast<int32_t>(key)); }

std::string stackText(const Registry::Stack& stack) {
    return std::string(stack.muted ? "muted" : "not muted") +
           (stack.ids.empty() ? ", no ids" : ", ids " + idsText(stack.ids));
}

}  // namespace

std::string placeName(uint32_t display, uint32_t stack) {
    return "display " + number(display) + " stack " + number(stack);
}

std::string idsText(const std::vector<int32_t>& ids) {
    std::string text;
    for (int32_t id : ids) text += (text.empty() ? "" : " ") + std::to_string(id);
    return text;
}

bool Registry::find(uint32_t pid, uint32_t& display, uint32_t& stack, int* count) const {
    bool found = false;
    int holders = 0;
    for (const auto& [displayId, d] : displays) {
        for (const auto& [stackId, s] : d.stacks) {
            if (std::find(s.ids.begin(), s.ids.end(), static_cast<int32_t>(pid)) == s.ids.end())
                continue;
            ++holders;
            if (!found) {
                display = displayId;
                stack = stackId;
                found = true;
            }
        }
    }
    if (count) *count = holders;
    return found;
}

std::map<uint32_t, std::pair<uint32_t, uint32_t>> Registry::firstPlaces() const {
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> places;
    for (const auto& [displayId, d] : displays)
        for (const auto& [stackId, s] : d.stacks)
            for (int32_t id : s.ids)
                places.emplace(static_cast<uint32_t>(id), std::make_pair(displayId, stackId));
    return places;
}

std::vector<Difference> compareRegistries(const Registry& policy, const Registry& mixer,
                                          const std::string& first, const std::string& second) {
    std::vector<Difference> differences;
    std::map<uint32_t, int> displayKeys;  // 1 policy, 2 mixer, 3 both
    for (const auto& entry : policy.displays) displayKeys[entry.first] |= 1;
    for (const auto& entry : mixer.displays) displayKeys[entry.first] |= 2;
    for (const auto& [id, where] : displayKeys) {
        const std::string subject = "display " + number(id);
        if (where != 3) {
            const Registry::Display& d =
                where == 1 ? policy.displays.at(id) : mixer.displays.at(id);
            std::string held;
            for (const auto& [stackId, s] : d.stacks)
                held += (held.empty() ? "" : "; ") + std::string("stack ") + number(stackId) + " " +
                        stackText(s);
            differences.push_back({subject, "display",
                                   "only in the " + (where == 1 ? first : second) +
                                       (held.empty() ? " (no stacks)" : " (" + held + ")")});
            continue;
        }
        const Registry::Display& p = policy.displays.at(id);
        const Registry::Display& m = mixer.displays.at(id);
        std::map<uint32_t, int> stackKeys;
        for (const auto& entry : p.stacks) stackKeys[entry.first] |= 1;
        for (const auto& entry : m.stacks) stackKeys[entry.first] |= 2;
        for (const auto& [stackId, in] : stackKeys) {
            const std::string place = placeName(id, stackId);
            if (in != 3) {
                const Registry::Stack& s = in == 1 ? p.stacks.at(stackId) : m.stacks.at(stackId);
                differences.push_back(
                    {place, "stack",
                     "only in the " + (in == 1 ? first : second) + " (" + stackText(s) + ")"});
                continue;
            }
            const Registry::Stack& ps = p.stacks.at(stackId);
            const Registry::Stack& ms = m.stacks.at(stackId);
            std::vector<int32_t> a = ps.ids, b = ms.ids;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            if (a != b && a.size() + b.size() <= kListedIds) {
                differences.push_back(
                    {place, "ids",
                     "ids differ: " + first + " " + (ps.ids.empty() ? "none" : idsText(ps.ids)) +
                         ", " + second + " " + (ms.ids.empty() ? "none" : idsText(ms.ids))});
            } else if (a != b) {
                // Long lists: the ids held by one side only, and how many each holds.
                std::vector<int32_t> onlyFirst, onlySecond;
                std::set_difference(a.begin(), a.end(), b.begin(), b.end(),
                                    std::back_inserter(onlyFirst));
                std::set_difference(b.begin(), b.end(), a.begin(), a.end(),
                                    std::back_inserter(onlySecond));
                std::string text = "ids differ:";
                if (!onlyFirst.empty())
                    text += " only the " + first + " holds " + idsText(onlyFirst);
                if (!onlySecond.empty())
                    text += std::string(onlyFirst.empty() ? "" : ";") + " only the " + second +
                            " holds " + idsText(onlySecond);
                text += " (" + first + " " + std::to_string(a.size()) + " ids, " + second + " " +
                        std::to_string(b.size()) + ")";
                differences.push_back({place, "ids", text});
            }
            if (ps.muted != ms.muted) {
                differences.push_back({place, "mute",
                                       "mute differs: " + first + " " +
                                           (ps.muted ? "muted" : "not muted") + ", " + second +
                                           " " + (ms.muted ? "muted" : "not muted")});
            }
        }
    }
    return differences;
}

}  // namespace nbhost
