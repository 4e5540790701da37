#include "mixer/MixerHarness.h"

#include <regex>
#include <sstream>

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
    static const std::regex displayLine("display -  (-?[0-9]+) ");
    static const std::regex stackLine(" stack (-?[0-9]+) muted: ([01])");
    static const std::regex idLine("    ([0-9]+) - (-?[0-9]+) ");
    if (dump.empty() || dump.back() != '\n') return "bad dump (no final newline): " + dump;

    std::istringstream lines(dump);
    std::string line;
    std::getline(lines, line);
    if (line != "Smart Info:") return "bad dump (header): " + dump;

    std::string out;
    bool inDisplay = false;
    bool firstStack = true;
    bool inStack = false;
    int nextPosition = 0;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, displayLine)) {
            if (inDisplay) out += "} ";
            out += m[1].str() + "{";
            inDisplay = true;
            firstStack = true;
            inStack = false;
        } else if (inDisplay && std::regex_match(line, m, stackLine)) {
            if (!firstStack) out += ";";
            out += m[1].str() + (m[2] == "1" ? "m:" : ":");
            firstStack = false;
            inStack = true;
            nextPosition = 0;
        } else if (inStack && std::regex_match(line, m, idLine) &&
                   std::stoi(m[1]) == nextPosition) {
            out += (nextPosition == 0 ? "" : ",") + m[2].str();
            ++nextPosition;
        } else {
            return "bad dump (line \"" + line + "\"): " + dump;
        }
    }
    if (inDisplay) out += "}";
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
