#include "models/PolicyModel.h"

#include <stdio.h>

#include "models/ModelText.h"

namespace nbmodel {

namespace {

// What the registry keeps at most; past a bound a step is refused.
constexpr size_t kMaxDisplays = 64;          // registered displays
constexpr size_t kMaxIds = 65536;            // ids of every stack together
constexpr size_t kMaxIdsPerMessage = 65536;  // ids in one id list
constexpr size_t kMaxStacksPerDisplay = 64;  // stacks of one display

bool isExternal(int type) { return type == 1 || type == 2; }

std::vector<int32_t> numbers(const std::vector<std::string>& fields) {
    std::vector<int32_t> result;
    for (const std::string& field : fields) result.push_back(readNumberOr0(field));
    return result;
}

PolicyModel::Outcome sent(const std::map<std::string, std::string>& pairs) {
    PolicyModel::Outcome out;
    out.sends = true;
    out.message = joinPairs(pairs);
    return out;
}

}  // namespace

PolicyModel::Outcome PolicyModel::report(unsigned int device, int state, const char* address,
                                         unsigned int devices, int output) {
    Outcome out;
    if (device == 17) {
        if (address == nullptr) return out;
        std::vector<std::string> parts = tokens(address, ">");
        if (parts.empty()) return out;
        const bool hasPayload = parts.size() > 1;
        const std::string payload = hasPayload ? parts[1] : "";
        switch (readNumberOr0(parts[0])) {
            case 0:
                return change(state, hasPayload, payload, devices, output);
            case 1:
                return manipulate(state, payload, devices);
            case 2:
                return mute(state, payload);
            default:
                return out;
        }
    }
    if (state == 0 && (device == 0x400 || device == 0x8000)) {
        for (auto& display : displays) {
            if (isExternal(display.second.type)) display.second.stacks.clear();
        }
        std::map<std::string, std::string> pairs = {{"smartaudio", "1"}};
        if (output != -1) pairs["smartoutput"] = std::to_string(output);
        return sent(pairs);
    }
    return out;
}

int PolicyModel::externalAllowed(unsigned int devices, int32_t localProperty) const {
    int answer = 0;
    for (const auto& display : displays) {
        if (!isExternal(display.second.type)) continue;
        bool holdsIds = false;
        for (const auto& stack : display.second.stacks)
            holdsIds = holdsIds || !stack.second.ids.empty();
        if (!holdsIds && localProperty == 0) answer = 1;
    }
    if ((devices & 0x8000) != 0 && displays.size() == 1 && displays.begin()->first == 0) answer = 1;
    if ((devices & 0x400) != 0) return 1;
    return answer;
}

std::string PolicyModel::dumpText() const {
    std::string text = "Smart Audio Info: \n";
    char line[64];
    for (const auto& display : displays) {
        snprintf(line, sizeof(line), "display - %d type - %d\n",
                 static_cast<int32_t>(display.first), display.second.type);
        text += line;
        for (const auto& stack : display.second.stacks) {
            snprintf(line, sizeof(line), " stack %d muted: %d\n", static_cast<int32_t>(stack.first),
                     stack.second.muted ? 1 : 0);
            text += line;
            if (stack.second.ids.empty()) text += "    ids is empty\n";
            for (size_t i = 0; i < stack.second.ids.size(); ++i) {
                snprintf(line, sizeof(line), "    %d - %d \n", static_cast<int>(i),
                         static_cast<int32_t>(stack.second.ids[i]));
                text += line;
            }
        }
    }
    return text;
}

PolicyModel::Outcome PolicyModel::manipulate(int state, const std::string& payload,
                                             unsigned int devices) {
    std::vector<std::string> fields = tokens(payload, ":");
    if (fields.size() < 3) return Outcome();  // unreadable: nothing happens
    fields.resize(3);
    const std::vector<int32_t> n = numbers(fields);
    const int32_t display = n[0], stack = n[1], type = n[2];
    const uint32_t key = static_cast<uint32_t>(display);
    if (state == 1) {
        // A new display past the bound is refused, and so is a new stack.
        if (displays.count(key) == 0 && displays.size() >= kMaxDisplays) return Outcome();
        Display& info = displays[key];
        info.type = display > 0 && (devices & 0x8000) != 0 ? 1 : type;
        if (stack < 0 || info.stacks.count(static_cast<uint32_t>(stack)) != 0) return Outcome();
        if (info.stacks.size() >= kMaxStacksPerDisplay) return Outcome();
        info.stacks[static_cast<uint32_t>(stack)] = Stack();
        return sent({{"smartaudio", "1"},
                     {"smartdisplay", std::to_string(display)},
                     {"smartcreatescreen", std::to_string(stack)}});
    }
    if (display < 0) {
        displays.clear();
    } else {
        auto it = displays.find(key);
        if (it == displays.end()) return Outcome();
        if (stack == -1) {
            displays.erase(it);
        } else {
            it->second.stacks.erase(static_cast<uint32_t>(stack));
        }
    }
    return sent({{"smartaudio", "1"},
                 {"smartdisplay", std::to_string(display)},
                 {"smartremovescreen", std::to_string(stack)}});
}

PolicyModel::Outcome PolicyModel::mute(int state, const std::string& payload) {
    std::vector<std::string> fields = tokens(payload, ":");
    if (fields.size() < 2) return Outcome();
    fields.resize(2);
    const std::vector<int32_t> n = numbers(fields);
    auto display = displays.find(static_cast<uint32_t>(n[0]));
    if (display == displays.end()) return Outcome();
    auto stack = display->second.stacks.find(static_cast<uint32_t>(n[1]));
    if (stack == display->second.stacks.end()) return Outcome();
    stack->second.muted = state == 1;
    return sent({{"smartaudio", "1"},
                 {"smartdisplay", std::to_string(n[0])},
                 {"smartmutescreen", std::to_string(n[1])},
                 {"smartmute", state == 1 ? "1" : "0"}});
}

PolicyModel::Outcome PolicyModel::change(int state, bool hasPayload, const std::string& payload,
                                         unsigned int devices, int output) {
    Outcome out;
    out.status = -22;
    if (!hasPayload) return out;
    std::vector<std::string> fields = tokens(payload, ":");
    if (fields.size() < 5) return out;
    const std::vector<int32_t> n = numbers({fields[0], fields[1], fields[2], fields[3]});
    const int32_t srcDisplay = n[0], srcStack = n[1], dstDisplay = n[2], dstStack = n[3];
    if (srcDisplay < 0 || dstDisplay < 0) return out;
    auto source = displays.find(static_cast<uint32_t>(srcDisplay));
    auto target = displays.find(static_cast<uint32_t>(dstDisplay));
    if (source == displays.end() || target == displays.end()) return out;
    if (srcStack == dstStack) {
        out.status = srcStack == -1 ? -22 : 0;
        return out;
    }
    if (dstStack == -1) return out;
    std::vector<int32_t> list = numbers(tokens(fields[4], ","));
    if (list.size() > kMaxIdsPerMessage) return out;
    out.status = 0;
    if (state != 1 || list.empty()) return out;

    if (srcStack == -1) {
        for (auto& stack : source->second.stacks) {
            if (stack.first != static_cast<uint32_t>(dstStack))
                removeListed(stack.second.ids, list);
        }
    } else {
        auto stack = source->second.stacks.find(static_cast<uint32_t>(srcStack));
        if (stack == source->second.stacks.end()) {
            out.status = -22;
            return out;
        }
        removeListed(stack->second.ids, list);
    }
    auto found = target->second.stacks.find(static_cast<uint32_t>(dstStack));
    if (found == target->second.stacks.end()) {
        out.status = -22;
        return out;
    }
    Stack& destination = found->second;
    dropHeld(list, destination.ids);
    if (list.empty()) return out;

    bool external = false;
    bool wasEmpty = false;
    if (list.size() == 1 && list[0] == -1) {
        if (dstStack >= 0) destination.ids.clear();
    } else {
        // Refused when the registry would hold more ids than its bound; what
        // left the source stays out.
        size_t held = 0;
        for (const auto& display : displays) {
            for (const auto& stack : display.second.stacks) held += stack.second.ids.size();
        }
        size_t added = 0;
        for (int32_t id : list) added += id > 0 ? 1 : 0;
        if (held + added > kMaxIds) {
            out.status = -22;
            return out;
        }
        wasEmpty = destination.ids.empty();
        external = isExternal(target->second.type);
        for (int32_t id : list) {
            if (id > 0) destination.ids.push_back(static_cast<uint32_t>(id));
        }
    }
    std::map<std::string, std::string> pairs = {
        {"smartaudio", "1"},
        {"smartpids", joinIds(list)},
        {"smartsrcdisplay", std::to_string(srcDisplay)},
        {"smartdstdisplay", std::to_string(dstDisplay)},
        {"smartsrc", std::to_string(srcStack)},
        {"smartdst", std::to_string(dstStack)},
    };
    if (external && (devices & 0x8400) != 0) {
        if (wasEmpty && output != -1) pairs["smartoutput"] = std::to_string(output);
        if (destination.ids.empty()) pairs["smartstream"] = "11";
    }
    return sent(pairs);
}

}  // namespace nbmodel
