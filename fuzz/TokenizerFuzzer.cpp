// The tokenizer over arbitrary bytes and delimiter sets. The first byte
// gives the length of the delimiter set that follows; the rest is the text.
// Checks that the tokens are exactly the non-empty runs of non-delimiter
// bytes, in order.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "audio/common/Tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t delimLength = data[0] % 8;
    if (1 + delimLength > size) return 0;
    std::string delim(reinterpret_cast<const char*>(data + 1), delimLength);
    delim = delim.c_str();  // a delimiter set ends at its first zero byte
    std::string text(reinterpret_cast<const char*>(data + 1 + delimLength), size - 1 - delimLength);
    text = text.c_str();

    std::vector<std::string> expected;
    std::string run;
    for (char c : text) {
        if (delim.find(c) != std::string::npos) {
            if (!run.empty()) expected.push_back(run);
            run.clear();
        } else {
            run.push_back(c);
        }
    }
    if (!run.empty()) expected.push_back(run);

    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    char* cursor = nullptr;
    std::vector<std::string> tokens;
    for (char* t = my_strtok_r(buffer.data(), delim.c_str(), &cursor); t;
         t = my_strtok(nullptr, delim.c_str(), &cursor)) {
        if (t < buffer.data() || t >= buffer.data() + buffer.size()) abort();
        tokens.push_back(t);
        if (tokens.size() > text.size()) abort();  // must end
    }
    if (tokens != expected) abort();
    if (cursor != nullptr) abort();
    return 0;
}
