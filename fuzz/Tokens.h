// The fields of a text as the library's tokenizer yields them: the
// non-empty runs of bytes between delimiter bytes, in order. The reference
// models split commands and id lists with it.
#pragma once

#include <string>
#include <vector>

namespace nbfuzz {

inline std::vector<std::string> tokens(const std::string& text, const char* delimiters) {
    std::vector<std::string> result;
    const std::string delims(delimiters);
    std::string run;
    for (char c : text) {
        if (delims.find(c) != std::string::npos) {
            if (!run.empty()) result.push_back(run);
            run.clear();
        } else {
            run.push_back(c);
        }
    }
    if (!run.empty()) result.push_back(run);
    return result;
}

}  // namespace nbfuzz
