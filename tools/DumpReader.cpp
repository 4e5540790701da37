#include "DumpReader.h"

#include <stdlib.h>

#include <limits>

namespace nbhost {

namespace {

std::string rightTrimmed(const std::string& text) {
    size_t end = text.find_last_not_of(" \t\r");
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// Matches text against pattern, where each "%d" stands for a signed decimal
// 32-bit number; the numbers go to values.
bool match(const std::string& text, const char* pattern, std::vector<int32_t>& values) {
    values.clear();
    size_t i = 0;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            ++p;
            size_t start = i;
            if (i < text.size() && text[i] == '-') ++i;
            size_t digits = i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
            if (i == digits || i - digits > 10) return false;
            long long v = strtoll(text.substr(start, i - start).c_str(), nullptr, 10);
            if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
                return false;
            values.push_back(static_cast<int32_t>(v));
            continue;
        }
        if (i >= text.size() || text[i] != *p) return false;
        ++i;
    }
    return i == text.size();
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

const char* DumpReader::header(Side side) {
    return side == Side::kPolicy ? "Smart Audio Info:" : "Smart Info:";
}

const char* DumpReader::sideName(Side side) { return side == Side::kPolicy ? "policy" : "mixer"; }

bool DumpReader::isHeader(const std::string& line, Side& side, std::string& indent) {
    const std::string text = rightTrimmed(line);
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    for (Side s : {Side::kPolicy, Side::kMixer}) {
        if (text.compare(start, std::string::npos, header(s)) == 0) {
            side = s;
            indent = text.substr(0, start);
            return true;
        }
    }
    return false;
}

bool DumpReader::checkStackDone(std::string& what) {
    // The policy writes "ids is empty" for a stack without ids; a stack with
    // neither is a block cut short.
    if (mSide == Side::kPolicy && mStack && mStack->ids.empty() && !mStackEmptyLine) {
        what = "the policy's " + placeName(mDisplayId, mStackId) +
               " has neither id lines nor \"ids is empty\"";
        return false;
    }
    return true;
}

DumpReader::Step DumpReader::feed(const std::string& rawLine, std::string& what) {
    std::string line = rightTrimmed(rawLine);
    if (!mIndent.empty()) {
        if (!startsWith(line, mIndent.c_str())) return Step::kEnded;
        line = line.substr(mIndent.size());
    }
    const bool policy = mSide == Side::kPolicy;
    std::vector<int32_t> v;
    const std::string shown = "'" + line + "'";
    if (startsWith(line, "display -")) {
        if (!checkStackDone(what)) return Step::kError;
        if (policy ? !match(line, "display - %d type - %d", v) : !match(line, "display -  %d", v)) {
            what = std::string("expected the ") + sideName(mSide) + "'s display line '" +
                   (policy ? "display - ID type - TYPE" : "display -  ID") + "', got " + shown;
            return Step::kError;
        }
        const uint32_t id = static_cast<uint32_t>(v[0]);
        if (mRegistry.displays.count(id)) {
            what = "display " + std::to_string(v[0]) + " is listed twice: " + shown;
            return Step::kError;
        }
        mDisplay = &mRegistry.displays[id];
        mDisplay->hasType = policy;
        if (policy) mDisplay->type = v[1];
        mDisplayId = id;
        mStack = nullptr;
        return Step::kRead;
    }
    if (startsWith(line, " stack")) {
        if (!checkStackDone(what)) return Step::kError;
        if (!match(line, " stack %d muted: %d", v) || (v[1] != 0 && v[1] != 1)) {
            what = "expected ' stack ID muted: 0|1', got " + shown;
            return Step::kError;
        }
        if (mDisplay == nullptr) {
            what = "a stack line before any display line: " + shown;
            return Step::kError;
        }
        const uint32_t id = static_cast<uint32_t>(v[0]);
        if (mDisplay->stacks.count(id)) {
            what = placeName(mDisplayId, id) + " is listed twice: " + shown;
            return Step::kError;
        }
        mStack = &mDisplay->stacks[id];
        mStack->muted = v[1] == 1;
        mStackId = id;
        mStackEmptyLine = false;
        return Step::kRead;
    }
    const bool idLine = startsWith(line, "    ") && line.size() > 4 &&
                        ((line[4] >= '0' && line[4] <= '9') || startsWith(line, "    ids"));
    if (!idLine) {
        // dumpsys cuts a service's dump short with its timeout line: what
        // came before it is not the whole registry.
        if (startsWith(line, "*** SERVICE ") && line.find("TIMEOUT") != std::string::npos) {
            what = std::string("the ") + sideName(mSide) +
                   "'s dump was cut short by dumpsys' timeout: " + shown +
                   "; the displays and stacks after it are missing";
            return Step::kError;
        }
        // The block's lines as a tool or an editor may have changed them,
        // with tabs for their blanks: they cannot be read as the dump.
        const size_t text = line.find_first_not_of(" \t");
        if (text != std::string::npos && line.find('\t') < text) {
            const std::string rest = line.substr(text);
            if (startsWith(rest, "display -") || startsWith(rest, "stack ") ||
                startsWith(rest, "ids is empty") || (rest[0] >= '0' && rest[0] <= '9')) {
                what = "a line of the " + std::string(sideName(mSide)) +
                       "'s dump starts with a tab where the dump writes blanks: " + shown +
                       "; it cannot be read";
                return Step::kError;
            }
        }
        return checkStackDone(what) ? Step::kEnded : Step::kError;
    }
    if (mStack == nullptr) {
        what = "an id line before any stack line: " + shown;
        return Step::kError;
    }
    if (line == "    ids is empty") {
        if (!policy || !mStack->ids.empty() || mStackEmptyLine) {
            what = policy ? "\"ids is empty\" after the stack's ids: " + shown
                          : "the mixer's dump has no \"ids is empty\" line: " + shown;
            return Step::kError;
        }
        mStackEmptyLine = true;
        return Step::kRead;
    }
    if (!match(line, "    %d - %d", v)) {
        what = "expected '    POSITION - ID', got " + shown;
        return Step::kError;
    }
    if (mStackEmptyLine || v[0] != static_cast<int32_t>(mStack->ids.size())) {
        what = "id position " + std::to_string(v[0]) + " where " +
               std::to_string(mStack->ids.size()) + " was due: " + shown;
        return Step::kError;
    }
    mStack->ids.push_back(v[1]);
    return Step::kRead;
}

bool DumpReader::finish(std::string& what) { return checkStackDone(what); }

bool DumpReader::parseText(Side side, const std::string& text, Registry& registry,
                           std::string& what) {
    size_t start = 0;
    bool first = true;
    DumpReader reader(side);
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            Side found;
            std::string indent;
            if (!isHeader(line, found, indent) || found != side) {
                what = std::string("the ") + sideName(side) + " dump does not start with \"" +
                       header(side) + "\"";
                return false;
            }
            first = false;
            continue;
        }
        Step step = reader.feed(line, what);
        if (step == Step::kError) return false;
        if (step == Step::kEnded) {
            what =
                "unexpected line in the " + std::string(sideName(side)) + " dump: '" + line + "'";
            return false;
        }
    }
    if (first) {
        what = std::string("the ") + sideName(side) + " dump is empty";
        return false;
    }
    if (!reader.finish(what)) return false;
    registry = reader.registry();
    return true;
}

}  // namespace nbhost
