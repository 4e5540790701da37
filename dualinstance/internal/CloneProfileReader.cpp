#include "dualinstance/internal/CloneProfileReader.h"

#include <string.h>

#include <string_view>

namespace android {

namespace {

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
    auto white = [](char c) {
        return CloneProfileReader::isWhiteSpace(static_cast<unsigned char>(c));
    };
    size_t keyEnd = 0;
    while (keyEnd < line.size() && !white(line[keyEnd])) ++keyEnd;
    size_t valueStart = keyEnd;
    while (valueStart < line.size() && white(line[valueStart])) ++valueStart;
    size_t valueEnd = valueStart;
    while (valueEnd < line.size() && !white(line[valueEnd])) ++valueEnd;
    *key = line.substr(0, keyEnd);
    *value = line.substr(valueStart, valueEnd - valueStart);
}

// One read as the platform's line reading does it: up to 255 bytes, ending
// after a newline when one comes first. Returns how many bytes were read
// (0 at the end of the stream); the buffer is terminated after them.
size_t readPiece(FILE* stream, char (&buffer)[CloneProfileReader::kReadSize]) {
    size_t length = 0;
    while (length + 1 < sizeof(buffer)) {
        int c = getc(stream);
        if (c == EOF) break;
        buffer[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[length] = '\0';
    return length;
}

}  // namespace

void CloneProfileReader::read(FILE* stream, const Observer& observer) {
    int number = 1;
    char buffer[kReadSize];
    while (!feof(stream)) {
        const size_t readLength = readPiece(stream, buffer);
        if (readLength == 0) break;
        const int lineNumber = number;
        // Counted by the bytes read, not by the text's length: a NUL byte
        // ends the text but not the line.
        if (buffer[readLength - 1] == '\n') ++number;

        trim(buffer);
        const std::string_view line(buffer);
        Line report{lineNumber, std::string(line), judge(line), "", ""};
        if (report.outcome == Outcome::kItem) {
            std::string_view key;
            std::string_view value;
            split(line, &key, &value);
            // A cut word could name another package or folder, so such a
            // line is dropped rather than shortened.
            if (key.size() >= kWordSize || value.size() >= kWordSize) {
                report.outcome = Outcome::kWordTooLong;
            } else {
                report.key = std::string(key);
                report.value = std::string(value);
            }
        }
        if (observer) observer(report);
    }
}

bool CloneProfileReader::isWhiteSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void CloneProfileReader::trim(char* text) {
    const size_t length = strlen(text);
    size_t first = 0;
    while (first < length && isWhiteSpace(static_cast<unsigned char>(text[first]))) ++first;
    size_t end = length;
    while (end > first && isWhiteSpace(static_cast<unsigned char>(text[end - 1]))) --end;
    memmove(text, text + first, end - first);
    text[end - first] = '\0';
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

}  // namespace android
