#include "Words.h"

#include <errno.h>
#include <stdlib.h>

namespace nbhost {

bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& what) {
    words.clear();
    size_t i = 0;
    const size_t n = line.size();
    for (;;) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n || line[i] == '#') return true;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) c = line[i++];
                word.push_back(c);
            }
            if (!closed) {
                what = "a quoted word is not closed";
                return false;
            }
        } else {
            while (i < n && line[i] != ' ' && line[i] != '\t') word.push_back(line[i++]);
        }
        words.push_back(word);
    }
}

bool parseInt(const std::string& word, int64_t min, int64_t max, int64_t& value) {
    // Decimal, or hexadecimal after 0x; a leading 0 is just a digit (never
    // octal), so "010" is ten and "09" is nine.
    size_t i = 0;
    const bool negative = !word.empty() && word[0] == '-';
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) ++i;
    int base = 10;
    if (word.size() > i + 1 && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= word.size()) return false;
    for (size_t j = i; j < word.size(); ++j) {
        const char c = word[j];
        const bool digit = (c >= '0' && c <= '9') ||
                           (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit) return false;
    }
    errno = 0;
    unsigned long long magnitude = strtoull(word.c_str() + i, nullptr, base);
    if (errno != 0 || magnitude > static_cast<unsigned long long>(INT64_MAX)) return false;
    const int64_t parsed =
        negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (parsed < min || parsed > max) return false;
    value = parsed;
    return true;
}

bool parseInt32(const std::string& word, int32_t& value) {
    int64_t v;
    if (!parseInt(word, INT32_MIN, INT32_MAX, v)) return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool parseUint32(const std::string& word, uint32_t& value) {
    // Negative values are accepted in their 32-bit form (-1 is 4294967295),
    // as the services pass them.
    int64_t v;
    if (!parseInt(word, INT32_MIN, UINT32_MAX, v)) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool parseFloat(const std::string& word, float& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    float parsed = strtof(word.c_str(), &end);
    if (end == word.c_str() || *end != '\0') return false;
    value = parsed;
    return true;
}

namespace {

// Splits word at commas and reads each part with parse.
template <typename T, typename Parse>
bool parseList(const std::string& word, std::vector<T>& values, Parse parse) {
    values.clear();
    size_t start = 0;
    while (start <= word.size()) {
        size_t comma = word.find(',', start);
        if (comma == std::string::npos) comma = word.size();
        T v;
        if (!parse(word.substr(start, comma - start), v)) return false;
        values.push_back(v);
        start = comma + 1;
    }
    return true;
}

}  // namespace

bool parseFloats(const std::string& word, std::vector<float>& values) {
    return parseList(word, values,
                     [](const std::string& part, float& v) { return parseFloat(part, v); });
}

bool parseInt32s(const std::string& word, std::vector<int32_t>& values) {
    return parseList(word, values,
                     [](const std::string& part, int32_t& v) { return parseInt32(part, v); });
}

}  // namespace nbhost
