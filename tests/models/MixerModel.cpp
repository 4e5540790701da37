#include "models/MixerModel.h"

#include <stdio.h>
#include <string.h>

#include <set>

#include "models/ModelText.h"

namespace nbmodel {

namespace {

// getInt: true with the number when the key is present with one.
bool number(const std::map<std::string, std::string>& pairs, const char* key, int32_t* value) {
    auto it = pairs.find(key);
    return it != pairs.end() && readNumber(it->second, value);
}

// What the registry keeps at most; past a bound a step is refused.
constexpr size_t kMaxDisplays = 64;               // registered displays
constexpr size_t kMaxIds = 65536;                 // ids of every stack together
constexpr size_t kMaxIdsPerMessage = 65536;       // ids in one id list
constexpr size_t kMaxMessageBytes = 1024 * 1024;  // bytes of a string that is read at all
constexpr size_t kMaxStacksPerDisplay = 64;       // stacks of one display

// A string longer than the bound is not read at all (it ends at its first
// zero byte).
bool tooLong(const std::string& text) { return strlen(text.c_str()) > kMaxMessageBytes; }

std::vector<int32_t> idList(const std::string& text) {
    std::vector<int32_t> list;
    for (const std::string& token : tokens(text, ",")) list.push_back(readNumberOr0(token));
    return list;
}

}  // namespace

int MixerModel::setParameters(const std::string& text) {
    if (tooLong(text)) return 0;
    const std::map<std::string, std::string> pairs = parsePairs(text);
    int32_t audio = 0, display = 0, muteScreen = 0, mute = 0;
    number(pairs, "smartaudio", &audio);
    number(pairs, "smartdisplay", &display);
    number(pairs, "smartmutescreen", &muteScreen);
    const uint32_t d = static_cast<uint32_t>(display);
    if (number(pairs, "smartmute", &mute)) {
        Stack* stack = findStack(d, static_cast<uint32_t>(muteScreen));
        if (stack != nullptr) stack->muted = mute > 0;
    }
    int32_t create = 0;
    if (number(pairs, "smartcreatescreen", &create)) {
        // A new display past the bound is refused, and so is a new stack.
        if (displays.count(d) != 0 || displays.size() < kMaxDisplays) {
            Display& info = displays[d];
            if (create != -1 && info.count(static_cast<uint32_t>(create)) == 0 &&
                info.size() < kMaxStacksPerDisplay) {
                info[static_cast<uint32_t>(create)] = Stack();
            }
        }
    }
    int32_t remove = 0;
    if (number(pairs, "smartremovescreen", &remove)) {
        if (display < 0) {
            displays.clear();
            records.clear();
        } else if (displays.count(d) != 0) {
            if (remove == -1) {
                displays.erase(d);
            } else {
                displays[d].erase(static_cast<uint32_t>(remove));
            }
        }
    }
    int32_t srcDisplay = 0, dstDisplay = 0, srcStack = 0, dstStack = 0;
    number(pairs, "smartsrcdisplay", &srcDisplay);
    number(pairs, "smartdstdisplay", &dstDisplay);
    number(pairs, "smartsrc", &srcStack);
    number(pairs, "smartdst", &dstStack);
    auto pids = pairs.find("smartpids");
    if (pids != pairs.end()) {
        move(srcDisplay, dstDisplay, srcStack, dstStack, idList(pids->second));
    }
    return audio > 0 ? 1 : 0;
}

int MixerModel::isSmart(const std::string& text) {
    int32_t audio = 0;
    return number(parsePairs(text), "smartaudio", &audio) && audio > 0 ? 1 : 0;
}

int MixerModel::prepare(int thread, const std::string& text) {
    if (tooLong(text)) return 0;
    const std::map<std::string, std::string> pairs = parsePairs(text);
    int32_t audio = 0;
    if (!number(pairs, "smartaudio", &audio) || audio <= 0) return 0;
    Record record;
    auto pids = pairs.find("smartpids");
    if (pids != pairs.end()) {
        for (int32_t id : idList(pids->second)) record.ids.push_back(static_cast<uint32_t>(id));
    }
    int32_t value = 0;
    if (number(pairs, "smartoutput", &value)) record.output = value;
    if (number(pairs, "smartstream", &value)) record.stream = value;
    if (number(pairs, "smartmute", &value)) record.mute = 1;
    records[thread] = record;
    return 1;
}

int MixerModel::invalidateTracks(int thread) const {
    auto it = records.find(thread);
    return it != records.end() && !it->second.ids.empty() ? 1 : 0;
}

int MixerModel::invalidateTrack(int thread, uint32_t pid, int stream, int output) const {
    auto it = records.find(thread);
    if (it == records.end()) return 0;
    const Record& record = it->second;
    for (uint32_t id : record.ids) {
        if (id == pid) return 1;
    }
    if (record.stream != 0 && (stream == 1 || stream == 3 || stream == 9)) return 1;
    return record.output != 0 && record.output == output ? 1 : 0;
}

int MixerModel::mute(int thread) const {
    auto it = records.find(thread);
    return it != records.end() && it->second.mute > 0 ? 1 : 0;
}

int MixerModel::end(int thread) { return records.erase(thread) == 1 ? 1 : 0; }

int MixerModel::isScreenMute(uint32_t pid) const {
    for (const auto& display : displays) {
        for (const auto& stack : display.second) {
            for (uint32_t id : stack.second.ids) {
                if (id == pid) return stack.second.muted ? 1 : 0;
            }
        }
    }
    return 0;
}

std::string MixerModel::dumpText() const {
    std::string text = "Smart Info:\n";
    char line[64];
    for (const auto& display : displays) {
        snprintf(line, sizeof(line), "display -  %d \n", static_cast<int32_t>(display.first));
        text += line;
        for (const auto& stack : display.second) {
            snprintf(line, sizeof(line), " stack %d muted: %d\n", static_cast<int32_t>(stack.first),
                     stack.second.muted ? 1 : 0);
            text += line;
            for (size_t i = 0; i < stack.second.ids.size(); ++i) {
                snprintf(line, sizeof(line), "    %d - %d \n", static_cast<int>(i),
                         static_cast<int32_t>(stack.second.ids[i]));
                text += line;
            }
        }
    }
    return text;
}

std::vector<uint32_t> MixerModel::heldIds() const {
    std::vector<uint32_t> result;
    std::set<uint32_t> seen;
    for (const auto& display : displays) {
        for (const auto& stack : display.second) {
            for (uint32_t id : stack.second.ids) {
                if (seen.insert(id).second) result.push_back(id);
            }
        }
    }
    return result;
}

MixerModel::Stack* MixerModel::findStack(uint32_t display, uint32_t stack) {
    auto d = displays.find(display);
    if (d == displays.end()) return nullptr;
    auto s = d->second.find(stack);
    return s == d->second.end() ? nullptr : &s->second;
}

void MixerModel::move(int32_t srcDisplay, int32_t dstDisplay, int32_t srcStack, int32_t dstStack,
                      std::vector<int32_t> list) {
    if (list.size() > kMaxIdsPerMessage) return;
    auto source = displays.find(static_cast<uint32_t>(srcDisplay));
    if (source != displays.end()) {
        if (srcStack == -1 && dstStack != -1) {
            for (auto& stack : source->second) {
                if (stack.first != static_cast<uint32_t>(dstStack))
                    removeListed(stack.second.ids, list);
            }
        } else if (srcStack != -1) {
            Stack* stack =
                findStack(static_cast<uint32_t>(srcDisplay), static_cast<uint32_t>(srcStack));
            if (stack != nullptr) removeListed(stack->ids, list);
        }
    }
    Stack* destination = dstStack == -1 ? nullptr
                                        : findStack(static_cast<uint32_t>(dstDisplay),
                                                    static_cast<uint32_t>(dstStack));
    if (destination != nullptr) dropHeld(list, destination->ids);
    if (list.size() == 1 && list[0] == -1) {
        if (dstStack >= 0 && destination != nullptr) {
            displays[static_cast<uint32_t>(dstDisplay)].erase(static_cast<uint32_t>(dstStack));
        } else if (srcDisplay == dstDisplay && srcStack == -1 && dstStack == -1 &&
                   displays.count(static_cast<uint32_t>(dstDisplay)) != 0) {
            displays[static_cast<uint32_t>(dstDisplay)].clear();
        }
    } else if (dstStack >= 0 && destination != nullptr) {
        // Refused whole when the registry would hold more ids than its bound.
        size_t held = 0;
        for (const auto& display : displays) {
            for (const auto& stack : display.second) held += stack.second.ids.size();
        }
        size_t added = 0;
        for (int32_t entry : list) added += entry > 0 ? 1 : 0;
        if (held + added > kMaxIds) return;
        for (int32_t entry : list) {
            if (entry > 0) destination->ids.push_back(static_cast<uint32_t>(entry));
        }
    }
}

}  // namespace nbmodel
