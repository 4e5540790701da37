// A reference model of the mixer side (AudioFlingerUtil): the
// display/stack/id/mute registry that setParameters keeps and the
// per-thread records, written the plain way (ordered maps, loops over every
// element, its own text reading) from the rules the mixer follows.
// dumpText() is what dump() must write for the model's state. Shared by the
// mixer tests and the fuzz targets.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace nbmodel {

class MixerModel {
public:
    // setParameters: the mute, create, remove and move steps in this order.
    int setParameters(const std::string& text);
    // prepareThreadSetParameters.
    int prepare(int thread, const std::string& text);
    // isSmartAudioParameters.
    static int isSmart(const std::string& text);
    int invalidateTracks(int thread) const;
    int invalidateTrack(int thread, uint32_t pid, int stream, int output) const;
    int mute(int thread) const;
    int end(int thread);
    // The flag of the first stack, display order then stack order, that
    // holds pid.
    int isScreenMute(uint32_t pid) const;
    std::string dumpText() const;
    // Every id some stack holds, in dump order, each once.
    std::vector<uint32_t> heldIds() const;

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

    Stack* findStack(uint32_t display, uint32_t stack);
    void move(int32_t srcDisplay, int32_t dstDisplay, int32_t srcStack, int32_t dstStack,
              std::vector<int32_t> list);

    std::map<uint32_t, Display> displays;
    std::map<int, Record> records;
};

}  // namespace nbmodel
