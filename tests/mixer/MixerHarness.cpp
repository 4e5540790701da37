#include "mixer/MixerHarness.h"

#include <sstream>

#include "models/ModelText.h"
#include "models/RegistryDump.h"

namespace mixertest {

std::string create(int display, int stack) {
    return "smartaudio=1;smartcreatescreen=" + std::to_string(stack) +
           ";smartdisplay=" + std::to_string(display);
}

std::string removeScreen(int display, int stack) {
    return "smartaudio=1;smartdisplay=" + std::to_string(display) +
           ";smartremovescreen=" + std::to_string(stack);
}

std::string mute(int display, int stack, int muted) {
    return "smartaudio=1;smartdisplay=" + std::to_string(display) +
           ";smartmute=" + std::to_string(muted) + ";smartmutescreen=" + std::to_string(stack);
}

std::string displayChange(int srcDisplay, int srcStack, int dstDisplay, int dstStack,
                          const std::string& pids) {
    return "smartaudio=1;smartdst=" + std::to_string(dstStack) +
           ";smartdstdisplay=" + std::to_string(dstDisplay) + ";smartpids=" + pids +
           ";smartsrc=" + std::to_string(srcStack) +
           ";smartsrcdisplay=" + std::to_string(srcDisplay);
}

std::string summary(const std::string& dump) {
    std::vector<nbmodel::DumpDisplay> displays;
    const std::string why = nbmodel::readDump(dump, nbmodel::DumpForm::kMixer, displays);
    if (!why.empty()) return "bad dump (" + why + "): " + dump;
    std::string out;
    for (const nbmodel::DumpDisplay& display : displays) {
        if (!out.empty()) out += " ";
        out += std::to_string(display.id) + "{";
        for (size_t i = 0; i < display.stacks.size(); ++i) {
            const nbmodel::DumpStack& stack = display.stacks[i];
            out += (i == 0 ? "" : ";") + std::to_string(stack.id) + (stack.muted ? "m:" : ":");
            out += nbmodel::joinIds(stack.ids);
        }
        out += "}";
    }
    return out;
}

std::string displayPart(const std::string& registry, int display) {
    const std::string prefix = std::to_string(display) + "{";
    std::istringstream items(registry);
    std::string item;
    while (items >> item) {
        if (item.compare(0, prefix.size(), prefix) == 0) return item;
    }
    return "";
}

void RegistryTest::run(const std::vector<RegistryCase>& cases) {
    for (const RegistryCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.text);
        reset();
        setAll(c.setup);
        EXPECT_EQ(c.result, set(c.text));
        EXPECT_EQ(c.registry, registry());
    }
}

}  // namespace mixertest
