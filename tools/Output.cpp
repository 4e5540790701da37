#include "Output.h"

#include <stdio.h>

namespace nbhost {

void Output::record(const std::string& text, const nlohmann::json& object) {
    if (mJson) {
        printf("%s\n",
               object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else {
        printf("%s\n", text.c_str());
    }
    fflush(stdout);
}

bool Output::error(const std::string& file, int line, const std::string& what) {
    ++mErrors;
    fprintf(stderr, "%s:%d: error: %s\n", file.c_str(), line, what.c_str());
    if (mJson) record("", {{"kind", "error"}, {"file", file}, {"line", line}, {"message", what}});
    return !mStrict;
}

}  // namespace nbhost
