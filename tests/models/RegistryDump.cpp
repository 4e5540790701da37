#include "models/RegistryDump.h"

#include <errno.h>
#include <stdlib.h>

namespace nbmodel {

namespace {

// Whether line is pattern exactly, each "%d" in it standing for a number as
// "%d" writes it (an optional "-", then digits, no leading zero but "0"),
// the numbers read into numbers in order.
bool matches(const std::string& line, const char* pattern, std::vector<int32_t>& numbers) {
    numbers.clear();
    size_t at = 0;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            ++p;
            const size_t start = at;
            if (at < line.size() && line[at] == '-') ++at;
            const size_t digits = at;
            while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
            if (at == digits || (line[digits] == '0' && at - digits > 1)) return false;
            errno = 0;
            const long long value = strtoll(line.c_str() + start, nullptr, 10);
            if (errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
            numbers.push_back(static_cast<int32_t>(value));
            continue;
        }
        if (at >= line.size() || line[at] != *p) return false;
        ++at;
    }
    return at == line.size();
}

}  // namespace

std::string readDump(const std::string& text, DumpForm form, std::vector<DumpDisplay>& displays) {
    displays.clear();
    if (text.empty() || text.back() != '\n') return "no final newline";
    const bool policy = form == DumpForm::kPolicy;
    const char* const header = policy ? "Smart Audio Info: " : "Smart Info:";
    const char* const displayLine = policy ? "display - %d type - %d" : "display -  %d ";

    std::vector<int32_t> n;
    bool first = true;
    bool emptyMarked = false;  // the policy's "ids is empty" came for this stack
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (line != header) return "header";
            first = false;
            continue;
        }
        DumpStack* stack = displays.empty() || displays.back().stacks.empty()
                               ? nullptr
                               : &displays.back().stacks.back();
        if (matches(line, displayLine, n)) {
            displays.push_back({n[0], policy ? n[1] : 0, {}});
        } else if (!displays.empty() && matches(line, " stack %d muted: %d", n) &&
                   (policy || n[1] == 0 || n[1] == 1)) {
            displays.back().stacks.push_back({n[0], n[1], {}});
            emptyMarked = false;
        } else if (policy && stack != nullptr && stack->ids.empty() && !emptyMarked &&
                   line == "    ids is empty") {
            emptyMarked = true;
        } else if (stack != nullptr && !emptyMarked && matches(line, "    %d - %d ", n) &&
                   n[0] == static_cast<int32_t>(stack->ids.size())) {
            stack->ids.push_back(n[1]);
        } else {
            return "line \"" + line + "\"";
        }
    }
    return "";
}

}  // namespace nbmodel
