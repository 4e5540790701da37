// The one reader of the two audio registries' dump texts, for the host tool
// and the test harnesses:
//
//   policy ("Smart Audio Info: ")       mixer ("Smart Info:")
//   "display - 2 type - 1"              "display -  2 "
//   " stack 7 muted: 1"                 " stack 7 muted: 1"
//   "    0 - 812 "                      "    0 - 812 "
//   "    ids is empty"  (a stack without ids; the mixer writes nothing)
//
// It reads one line at a time, in either of two modes:
//   kExact  the text as the library writes it, to the byte: every line of
//           its form with its blanks, numbers as "%d" writes them, the ids
//           numbered from 0 within their stack; the first other line is an
//           error (the harnesses check the library's own text).
//   kFound  the block as found amid other text (a bugreport, dumpsys
//           output): blanks at a line's end do not matter, the header's
//           indent is taken off each line, each display and stack is listed
//           once with its mute flag 0 or 1, a policy stack has its ids or
//           "ids is empty"; the block ends before the first line that does
//           not start like one of its lines. What cannot be read is said,
//           naming the line.
// Displays and stacks are kept in the order written.
#pragma once

#include <stdint.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nbdump {

enum class Side { kPolicy, kMixer };

struct Stack {
    int32_t id = 0;
    int32_t muted = 0;  // as written; the mixer writes only 0 or 1
    std::vector<int32_t> ids;
};

struct Display {
    int32_t id = 0;
    int32_t type = 0;  // the policy's form only
    std::vector<Stack> stacks;
};

class DumpParser {
public:
    enum class Mode { kExact, kFound };
    enum class Step { kRead, kEnded, kError };

    // "Smart Audio Info:", "Smart Info:" (the policy writes a blank after
    // its header); "policy", "mixer".
    static const char* header(Side side);
    static const char* sideName(Side side);

    // Whether line is a header, blanks at its end aside; which one, and
    // the blanks before it.
    static bool isHeader(const std::string& line, Side& side, std::string& indent);

    // A parser of the lines after the header.
    DumpParser(Side side, Mode mode, std::string indent = "");

    // One line after the header. kEnded (kFound only): the block ended
    // before this line, which belongs to the surrounding text; kError:
    // the line is not one of the block's, what says why.
    Step feed(const std::string& line, std::string& what);
    // The end of the block: false (with what) when it ended inside a stack
    // that is not whole.
    bool finish(std::string& what);

    const std::vector<Display>& displays() const { return mDisplays; }

    // The whole text of one dump call in the exact mode: "" when all of it
    // is of the form, else what is not: "header", "no final newline" or
    // "line \"<the line>\"".
    static std::string readExact(const std::string& text, Side side,
                                 std::vector<Display>& displays);
    // The whole text of one dump call, header first, in the found mode,
    // where nothing else may follow the block.
    static bool readFound(const std::string& text, Side side, std::vector<Display>& displays,
                          std::string& what);

private:
    Step feedExact(const std::string& line, std::string& what);
    Step feedFound(std::string line, std::string& what);
    bool checkStackDone(std::string& what) const;
    Stack* currentStack();

    Side mSide;
    Mode mMode;
    std::string mIndent;
    std::vector<Display> mDisplays;
    bool mInStack = false;         // a stack line came after the last display line
    bool mStackEmptyLine = false;  // the policy's "ids is empty" was read for it
    // What was listed, for the found mode's "listed twice".
    std::set<int32_t> mDisplayIds;
    std::set<std::pair<int32_t, int32_t>> mStackIds;
};

}  // namespace nbdump
