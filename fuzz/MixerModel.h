// A reference model of the mixer side: the display/stack/id/mute registry
// that setParameters keeps and the per-thread records, written the plain
// way (ordered maps, loops over every element) straight from the rules the
// mixer follows, so that a faster implementation can be compared with it
// step by step. dumpText() is what dump() must write for the model's state.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <utils/String8.h>

#include "Tokens.h"
#include "audio/common/AudioParameter.h"
#include "audio/common/internal/NumberReader.h"
#include "audio/common/internal/SmartAudioKeys.h"

namespace nbfuzz {

// Removes from stackIds every element equal to an entry of list, the others
// keeping their order: the plain definition both audio models use.
inline void removeListed(std::vector<uint32_t>& stackIds, const std::vector<int32_t>& list) {
    std::set<uint32_t> listed;
    for (int32_t entry : list) listed.insert(static_cast<uint32_t>(entry));
    std::vector<uint32_t> kept;
    for (uint32_t id : stackIds) {
        if (listed.count(id) == 0) kept.push_back(id);
    }
    stackIds = kept;
}

class MixerModel {
public:
    // setParameters: the mute, create, remove and move steps in this order.
    int setParameters(const android::String8& text) {
        namespace keys = android::smartaudio;
        android::AudioParameter param(text);
        int audio = 0, display = 0, muteScreen = 0, mute = 0;
        param.getInt(android::String8(keys::kAudio), audio);
        param.getInt(android::String8(keys::kDisplay), display);
        param.getInt(android::String8(keys::kMuteScreen), muteScreen);
        const uint32_t d = static_cast<uint32_t>(display);
        if (param.getInt(android::String8(keys::kMute), mute) == 0) {
            Stack* stack = findStack(d, static_cast<uint32_t>(muteScreen));
            if (stack != nullptr) stack->muted = mute > 0;
        }
        int create = 0;
        if (param.getInt(android::String8(keys::kCreateScreen), create) == 0) {
            Display& info = displays[d];
            if (create != -1 && info.count(static_cast<uint32_t>(create)) == 0) {
                info[static_cast<uint32_t>(create)] = Stack();
            }
        }
        int remove = 0;
        if (param.getInt(android::String8(keys::kRemoveScreen), remove) == 0) {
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
        int srcDisplay = 0, dstDisplay = 0, srcStack = 0, dstStack = 0;
        param.getInt(android::String8(keys::kSrcDisplay), srcDisplay);
        param.getInt(android::String8(keys::kDstDisplay), dstDisplay);
        param.getInt(android::String8(keys::kSrc), srcStack);
        param.getInt(android::String8(keys::kDst), dstStack);
        android::String8 pids;
        if (param.get(android::String8(keys::kPids), pids) == 0) {
            move(srcDisplay, dstDisplay, srcStack, dstStack, ids(pids.c_str()));
        }
        return audio > 0 ? 1 : 0;
    }

    // prepareThreadSetParameters.
    int prepare(int thread, const android::String8& text) {
        namespace keys = android::smartaudio;
        android::AudioParameter param(text);
        int audio = 0;
        if (param.getInt(android::String8(keys::kAudio), audio) != 0 || audio <= 0) return 0;
        Record record;
        android::String8 pids;
        if (param.get(android::String8(keys::kPids), pids) == 0) {
            for (int32_t id : ids(pids.c_str())) record.ids.push_back(static_cast<uint32_t>(id));
        }
        int value = 0;
        if (param.getInt(android::String8(keys::kOutput), value) == 0) record.output = value;
        if (param.getInt(android::String8(keys::kStream), value) == 0) record.stream = value;
        if (param.getInt(android::String8(keys::kMute), value) == 0) record.mute = 1;
        records[thread] = record;
        return 1;
    }

    int invalidateTracks(int thread) const {
        auto it = records.find(thread);
        return it != records.end() && !it->second.ids.empty() ? 1 : 0;
    }

    int invalidateTrack(int thread, uint32_t pid, int stream, int output) const {
        auto it = records.find(thread);
        if (it == records.end()) return 0;
        const Record& record = it->second;
        for (uint32_t id : record.ids) {
            if (id == pid) return 1;
        }
        if (record.stream != 0 && (stream == 1 || stream == 3 || stream == 9)) return 1;
        return record.output != 0 && record.output == output ? 1 : 0;
    }

    int mute(int thread) const {
        auto it = records.find(thread);
        return it != records.end() && it->second.mute > 0 ? 1 : 0;
    }

    int end(int thread) { return records.erase(thread) == 1 ? 1 : 0; }

    // The flag of the first stack, display order then stack order, that
    // holds pid.
    int isScreenMute(uint32_t pid) const {
        for (const auto& display : displays) {
            for (const auto& stack : display.second) {
                for (uint32_t id : stack.second.ids) {
                    if (id == pid) return stack.second.muted ? 1 : 0;
                }
            }
        }
        return 0;
    }

    std::string dumpText() const {
        std::string text = "Smart Info:\n";
        char line[64];
        for (const auto& display : displays) {
            snprintf(line, sizeof(line), "display -  %d \n", static_cast<int32_t>(display.first));
            text += line;
            for (const auto& stack : display.second) {
                snprintf(line, sizeof(line), " stack %d muted: %d\n",
                         static_cast<int32_t>(stack.first), stack.second.muted ? 1 : 0);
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

    // Every id some stack holds, in dump order, each once.
    std::vector<uint32_t> heldIds() const {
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

private:
    struct Stack {
        std::vector<uint32_t> ids;
        bool muted = false;
    };
    using Display = std::map<uint32_t, Stack>;
    struct Record {
        std::vector<uint32_t> ids;
        int32_t output = 0;
        int32_t stream = 0;
        int32_t mute = 0;
    };

    static std::vector<int32_t> ids(const std::string& text) {
        std::vector<int32_t> list;
        for (const std::string& token : tokens(text, ","))
            list.push_back(android::readInt32Or0(token.c_str()));
        return list;
    }

    Stack* findStack(uint32_t display, uint32_t stack) {
        auto d = displays.find(display);
        if (d == displays.end()) return nullptr;
        auto s = d->second.find(stack);
        return s == d->second.end() ? nullptr : &s->second;
    }

    void move(int32_t srcDisplay, int32_t dstDisplay, int32_t srcStack, int32_t dstStack,
              std::vector<int32_t> list) {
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
        if (destination != nullptr) {
            for (uint32_t id : destination->ids) {
                for (size_t i = 0; i < list.size(); ++i) {
                    if (static_cast<uint32_t>(list[i]) == id) {
                        list.erase(list.begin() + static_cast<long>(i));
                        break;
                    }
                }
            }
        }
        if (list.size() == 1 && list[0] == -1) {
            if (dstStack >= 0 && destination != nullptr) {
                displays[static_cast<uint32_t>(dstDisplay)].erase(static_cast<uint32_t>(dstStack));
            } else if (srcDisplay == dstDisplay && srcStack == -1 && dstStack == -1 &&
                       displays.count(static_cast<uint32_t>(dstDisplay)) != 0) {
                displays[static_cast<uint32_t>(dstDisplay)].clear();
            }
        } else if (dstStack >= 0 && destination != nullptr) {
            for (int32_t entry : list) {
                if (entry > 0) destination->ids.push_back(static_cast<uint32_t>(entry));
            }
        }
    }

    std::map<uint32_t, Display> displays;
    std::map<int, Record> records;
};

}  // namespace nbfuzz
