#include "support/dump/DumpParser.h"

#include <errno.h>
#include <stdlib.h>

#include <limits>

namespace nbdump {

namespace {

std::string rightTrimmed(const std::string& text) {
    const size_t end = text.find_last_not_of(" \t\r");
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Whether text is pattern, each "%d" in it standing for a signed decimal
// 32-bit number, read into values in order. exact: as "%d" writes it (no
// leading zero but "0"); else up to ten digits, leading zeros allowed.
bool match(const std::string& text, const char* pattern, std::vector<int32_t>& values, bool exact) {
    values.clear();
    size_t at = 0;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            ++p;
            const size_t start = at;
            if (at < text.size() && text[at] == '-') ++at;
            const size_t digits = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
            if (at == digits) return false;
            if (exact ? text[digits] == '0' && at - digits > 1 : at - digits > 10) return false;
            errno = 0;
            const long long value = strtoll(text.c_str() + start, nullptr, 10);
            if (errno != 0 || value < std::numeric_limits<int32_t>::min() ||
                value > std::numeric_limits<int32_t>::max())
                return false;
            values.push_back(static_cast<int32_t>(value));
            continue;
        }
        if (at >= text.size() || text[at] != *p) return false;
        ++at;
    }
    return at == text.size();
}

std::string placeName(int32_t display, int32_t stack) {
    return "display " + std::to_string(display) + " stack " + std::to_string(stack);
}

// The line forms, as the library writes them (the found mode drops the
// blanks at their ends).
const char kPolicyDisplay[] = "display - %d type - %d";
const char kMixerDisplay[] = "display -  %d ";
const char kMixerDisplayTrimmed[] = "display -  %d";
const char kStack[] = " stack %d muted: %d";
const char kId[] = "    %d - %d ";
const char kIdTrimmed[] = "    %d - %d";
const char kNoIds[] = "    ids is empty";

}  // namespace

const char* DumpParser::header(Side side) {
    return side == Side::kPolicy ? "Smart Audio Info:" : "Smart Info:";
}

const char* DumpParser::sideName(Side side) { return side == Side::kPolicy ? "policy" : "mixer"; }

bool DumpParser::isHeader(const std::string& line, Side& side, std::string& indent) {
    const std::string text = rightTrimmed(line);
    const size_t start = text.find_first_not_of(" \t");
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

DumpParser::DumpParser(Side side, Mode mode, std::string indent)
    : mSide(side), mMode(mode), mIndent(std::move(indent)) {}

Stack* DumpParser::currentStack() { return mInStack ? &mDisplays.back().stacks.back() : nullptr; }

bool DumpParser::checkStackDone(std::string& what) const {
    // The policy writes "ids is empty" for a stack without ids; a stack with
    // neither is a block cut short.
    if (mMode != Mode::kFound || mSide != Side::kPolicy || !mInStack) return true;
    const Stack& stack = mDisplays.back().stacks.back();
    if (!stack.ids.empty() || mStackEmptyLine) return true;
    what = "the policy's " + placeName(mDisplays.back().id, stack.id) +
           " has neither id lines nor \"ids is empty\"";
    return false;
}

DumpParser::Step DumpParser::feed(const std::string& line, std::string& what) {
    return mMode == Mode::kExact ? feedExact(line, what) : feedFound(line, what);
}

DumpParser::Step DumpParser::feedExact(const std::string& line, std::string& what) {
    const bool policy = mSide == Side::kPolicy;
    std::vector<int32_t> n;
    Stack* stack = currentStack();
    if (match(line, policy ? kPolicyDisplay : kMixerDisplay, n, true)) {
        mDisplays.push_back({n[0], policy ? n[1] : 0, {}});
        mInStack = false;
    } else if (!mDisplays.empty() && match(line, kStack, n, true) &&
               (policy || n[1] == 0 || n[1] == 1)) {
        mDisplays.back().stacks.push_back({n[0], n[1], {}});
        mInStack = true;
        mStackEmptyLine = false;
    } else if (policy && stack != nullptr && stack->ids.empty() && !mStackEmptyLine &&
               line == kNoIds) {
        mStackEmptyLine = true;
    } else if (stack != nullptr && !mStackEmptyLine && match(line, kId, n, true) &&
               n[0] == static_cast<int32_t>(stack->ids.size())) {
        stack->ids.push_back(n[1]);
    } else {
        what = "line \"" + line + "\"";
        return Step::kError;
    }
    return Step::kRead;
}

DumpParser::Step DumpParser::feedFound(std::string line, std::string& what) {
    line = rightTrimmed(line);
    if (!mIndent.empty()) {
        if (!startsWith(line, mIndent.c_str())) return Step::kEnded;
        line = line.substr(mIndent.size());
    }
    const bool policy = mSide == Side::kPolicy;
    std::vector<int32_t> v;
    const std::string shown = "'" + line + "'";
    if (startsWith(line, "display -")) {
        if (!checkStackDone(what)) return Step::kError;
        if (!match(line, policy ? kPolicyDisplay : kMixerDisplayTrimmed, v, false)) {
            what = std::string("expected the ") + sideName(mSide) + "'s display line '" +
                   (policy ? "display - ID type - TYPE" : "display -  ID") + "', got " + shown;
            return Step::kError;
        }
        if (!mDisplayIds.insert(v[0]).second) {
            what = "display " + std::to_string(v[0]) + " is listed twice: " + shown;
            return Step::kError;
        }
        mDisplays.push_back({v[0], policy ? v[1] : 0, {}});
        mInStack = false;
        return Step::kRead;
    }
    if (startsWith(line, " stack")) {
        if (!checkStackDone(what)) return Step::kError;
        if (!match(line, kStack, v, false) || (v[1] != 0 && v[1] != 1)) {
            what = "expected ' stack ID muted: 0|1', got " + shown;
            return Step::kError;
        }
        if (mDisplays.empty()) {
            what = "a stack line before any display line: " + shown;
            return Step::kError;
        }
        if (!mStackIds.insert({mDisplays.back().id, v[0]}).second) {
            what = placeName(mDisplays.back().id, v[0]) + " is listed twice: " + shown;
            return Step::kError;
        }
        mDisplays.back().stacks.push_back({v[0], v[1], {}});
        mInStack = true;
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
    Stack* stack = currentStack();
    if (stack == nullptr) {
        what = "an id line before any stack line: " + shown;
        return Step::kError;
    }
    if (line == kNoIds) {
        if (!policy || !stack->ids.empty() || mStackEmptyLine) {
            what = policy ? "\"ids is empty\" after the stack's ids: " + shown
                          : "the mixer's dump has no \"ids is empty\" line: " + shown;
            return Step::kError;
        }
        mStackEmptyLine = true;
        return Step::kRead;
    }
    if (!match(line, kIdTrimmed, v, false)) {
        what = "expected '    POSITION - ID', got " + shown;
        return Step::kError;
    }
    if (mStackEmptyLine || v[0] != static_cast<int32_t>(stack->ids.size())) {
        what = "id position " + std::to_string(v[0]) + " where " +
               std::to_string(stack->ids.size()) + " was due: " + shown;
        return Step::kError;
    }
    stack->ids.push_back(v[1]);
    return Step::kRead;
}

bool DumpParser::finish(std::string& what) { return checkStackDone(what); }

std::string DumpParser::readExact(const std::string& text, Side side,
                                  std::vector<Display>& displays) {
    displays.clear();
    if (text.empty() || text.back() != '\n') return "no final newline";
    const std::string exactHeader = side == Side::kPolicy ? "Smart Audio Info: " : "Smart Info:";
    const size_t firstEnd = text.find('\n');
    if (text.compare(0, firstEnd, exactHeader) != 0 || firstEnd != exactHeader.size())
        return "header";
    DumpParser parser(side, Mode::kExact);
    std::string what;
    for (size_t start = firstEnd + 1; start < text.size();) {
        const size_t end = text.find('\n', start);
        if (parser.feed(text.substr(start, end - start), what) != Step::kRead) return what;
        start = end + 1;
    }
    displays = std::move(parser.mDisplays);
    return "";
}

bool DumpParser::readFound(const std::string& text, Side side, std::vector<Display>& displays,
                           std::string& what) {
    size_t start = 0;
    bool first = true;
    DumpParser parser(side, Mode::kFound);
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
        const Step step = parser.feed(line, what);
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
    if (!parser.finish(what)) return false;
    displays = std::move(parser.mDisplays);
    return true;
}

}  // namespace nbdump
