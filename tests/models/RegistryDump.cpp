#include "models/RegistryDump.h"

namespace nbmodel {

std::string readDump(const std::string& text, DumpForm form, std::vector<DumpDisplay>& displays) {
    return nbdump::DumpParser::readExact(text, form, displays);
}

}  // namespace nbmodel
