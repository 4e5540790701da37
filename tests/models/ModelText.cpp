#include "models/ModelText.h"

#include <errno.h>
#include <stdlib.h>

#include <set>

namespace nbmodel {

std::vector<std::string> tokens(const std::string& text, const char* delimiters) {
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

bool readNumber(const std::string& text, int32_t* value) {
    const char* start = text.c_str();
    // strtoll takes the same white space and sign; it needs a digit after
    // them, as atoi does, and reports overflow, which saturates here.
    const char* p = start;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return false;
    errno = 0;
    long long number = strtoll(start, nullptr, 10);
    if (number > INT32_MAX) number = INT32_MAX;
    if (number < INT32_MIN) number = INT32_MIN;
    *value = static_cast<int32_t>(number);
    return true;
}

int32_t readNumberOr0(const std::string& text) {
    int32_t value = 0;
    return readNumber(text, &value) ? value : 0;
}

std::map<std::string, std::string> parsePairs(const std::string& text) {
    std::map<std::string, std::string> pairs;
    const std::string upToZero = text.substr(0, text.find('\0'));
    size_t start = 0;
    while (start <= upToZero.size()) {
        size_t end = upToZero.find(';', start);
        if (end == std::string::npos) end = upToZero.size();
        const std::string segment = upToZero.substr(start, end - start);
        if (!segment.empty()) {
            const size_t eq = segment.find('=');
            if (eq == std::string::npos) {
                pairs[segment] = "";
            } else {
                pairs[segment.substr(0, eq)] = segment.substr(eq + 1);
            }
        }
        start = end + 1;
    }
    return pairs;
}

std::string joinPairs(const std::map<std::string, std::string>& pairs) {
    std::string text;
    for (const auto& pair : pairs) {
        if (!text.empty()) text += ';';
        text += pair.first + "=" + pair.second;
    }
    return text;
}

std::string joinIds(const std::vector<int32_t>& ids) {
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(ids[i]);
    }
    return text;
}

void removeListed(std::vector<uint32_t>& ids, const std::vector<int32_t>& list) {
    if (ids.empty()) return;  // nothing to take out of; the set below costs
    std::set<uint32_t> listed;
    for (int32_t entry : list) listed.insert(static_cast<uint32_t>(entry));
    std::vector<uint32_t> kept;
    for (uint32_t id : ids) {
        if (listed.count(id) == 0) kept.push_back(id);
    }
    ids = kept;
}

void dropHeld(std::vector<int32_t>& list, const std::vector<uint32_t>& held) {
    for (uint32_t id : held) {
        for (size_t k = 0; k < list.size(); ++k) {
            if (static_cast<uint32_t>(list[k]) == id) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        }
    }
}

}  // namespace nbmodel
