#include "DumpReader.h"

namespace nbhost {

Registry DumpReader::registryOf(Side side, const std::vector<nbdump::Display>& displays) {
    Registry registry;
    for (const nbdump::Display& d : displays) {
        Registry::Display& display = registry.displays[static_cast<uint32_t>(d.id)];
        display.hasType = side == Side::kPolicy;
        display.type = d.type;
        for (const nbdump::Stack& s : d.stacks) {
            Registry::Stack& stack = display.stacks[static_cast<uint32_t>(s.id)];
            stack.muted = s.muted == 1;
            stack.ids = s.ids;
        }
    }
    return registry;
}

bool DumpReader::parseText(Side side, const std::string& text, Registry& registry,
                           std::string& what) {
    std::vector<nbdump::Display> displays;
    if (!nbdump::DumpParser::readFound(text, side, displays, what)) return false;
    registry = registryOf(side, displays);
    return true;
}

}  // namespace nbhost
