#define LOG_TAG "NBFunc"

#include "dualinstance/internal/CloneProfileReader.h"

#include <stdlib.h>
#include <string.h>

#include <string_view>

#include <log/log.h>

#include "dualinstance/WhiteList.h"

namespace {

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

CloneProfileReader::Outcome judge(std::string_view line) {
    bool content = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/') {
            return CloneProfileReader::Outcome::kComment;
        }
        if (isLetterOrDigit(line[i])) content = true;
    }
    return content ? CloneProfileReader::Outcome::kItem
                   : CloneProfileReader::Outcome::kNoLetterOrDigit;
}

// The first word runs to the first white space; the second starts after the
// run of white space that follows and ends at the next white space or at the
// end. The line is trimmed, so it starts with a word.
void split(std::string_view line, std::string_view* key, std::string_view* value) {
    size_t keyEnd = 0;
    while (keyEnd < line.size() && !isWhiteSpace(line[keyEnd])) ++keyEnd;
    size_t valueStart = keyEnd;
    while (valueStart < line.size() && isWhiteSpace(line[valueStart])) ++valueStart;
    size_t valueEnd = valueStart;
    while (valueEnd < line.size() && !isWhiteSpace(line[valueEnd])) ++valueEnd;
    *key = line.substr(0, keyEnd);
    *value = line.substr(valueStart, valueEnd - valueStart);
}

// A new item holding copies of both words; null when memory runs out.
WhiteListItem* makeItem(std::string_view key, std::string_view value) {
    auto* item = static_cast<WhiteListItem*>(malloc(sizeof(WhiteListItem)));
    if (item == nullptr) return nullptr;
    item->key = static_cast<char*>(calloc(CloneProfileReader::kWordSize, 1));
    item->value = static_cast<char*>(calloc(CloneProfileReader::kWordSize, 1));
    if (item->key == nullptr || item->value == nullptr) {
        free(item->key);
        free(item->value);
        free(item);
        return nullptr;
    }
    memcpy(item->key, key.data(), key.size());
    memcpy(item->value, value.data(), value.size());
    return item;
}

}  // namespace

void CloneProfileReader::load(FILE* stream, const Observer& observer) {
    WhiteList().destroyWhiteList();
    WHITELIST = static_cast<WhiteListItem**>(calloc(kMaxItems, sizeof(WhiteListItem*)));
    if (WHITELIST == nullptr) return;

    int count = 0;
    int number = 1;
    char buffer[kReadSize];
    while (!feof(stream) && fgets(buffer, sizeof(buffer), stream) != nullptr) {
        const int lineNumber = number;
        const size_t readLength = strlen(buffer);
        if (readLength > 0 && buffer[readLength - 1] == '\n') ++number;

        trim(buffer);
        const std::string_view line(buffer);
        Outcome outcome = judge(line);
        std::string_view key;
        std::string_view value;
        if (outcome == Outcome::kItem) {
            split(line, &key, &value);
            // A cut word could name another package or folder, so such a
            // line is dropped rather than shortened.
            if (key.size() >= kWordSize || value.size() >= kWordSize) {
                outcome = Outcome::kWordTooLong;
                ALOGW("clone profile line %d dropped, a word is longer than %zu characters: %s",
                      lineNumber, kWordSize - 1, buffer);
            } else if (count >= kMaxItems) {
                outcome = Outcome::kTableFull;
                ALOGW("clone profile line %d dropped, more than %d items: %s", lineNumber,
                      kMaxItems, buffer);
            }
        }
        if (outcome == Outcome::kItem) {
            WhiteListItem* item = makeItem(key, value);
            if (item == nullptr) break;
            WHITELIST[count++] = item;
        }
        if (observer) observer(Line{lineNumber, std::string(line), outcome});
    }
    WHITELIST_LEN = count;
}

const char* CloneProfileReader::describe(Outcome outcome) {
    switch (outcome) {
        case Outcome::kItem:
            return "item";
        case Outcome::kComment:
            return "comment";
        case Outcome::kNoLetterOrDigit:
            return "no letter or digit";
        case Outcome::kWordTooLong:
            return "a word longer than 126 characters";
        case Outcome::kTableFull:
            return "more than 1024 items";
    }
    return "unknown";
}
