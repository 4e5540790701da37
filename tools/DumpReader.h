// One reader of the two services' dump texts:
//
//   policy ("Smart Audio Info:")          mixer ("Smart Info:")
//   display - 2 type - 1                  display -  2
//    stack 7 muted: 1                      stack 7 muted: 1
//       0 - 812                               0 - 812
//       ids is empty   (a stack without ids; the mixer prints nothing)
//
// It reads the text a dump(fd) call writes, and the same block found amid
// other text (a bugreport, dumpsys output): the block starts at its header
// line and ends before the first line that does not start like one of its
// lines. Trailing blanks do not matter; leading blanks before the header
// are taken off the block's lines as well.
#pragma once

#include <string>
#include <vector>

#include "Registry.h"

namespace nbhost {

class DumpReader {
public:
    enum class Side { kPolicy, kMixer };
    static const char* header(Side side);    // "Smart Audio Info:", "Smart Info:"
    static const char* sideName(Side side);  // "policy", "mixer"

    // Whether line is a header; which one, and the blanks before it.
    static bool isHeader(const std::string& line, Side& side, std::string& indent);

    DumpReader(Side side, std::string indent = "") : mSide(side), mIndent(std::move(indent)) {}

    enum class Step { kRead, kEnded, kError };
    // One line after the header. kEnded: the block ended before this line
    // (which belongs to the surrounding text); kError: the line starts like
    // a block line but is not one (what says why, naming the line).
    Step feed(const std::string& line, std::string& what);
    // The end of the block: kError when it ended in the middle of a stack.
    bool finish(std::string& what);

    const Registry& registry() const { return mRegistry; }

    // The whole text of one dump call (header first).
    static bool parseText(Side side, const std::string& text, Registry& registry,
                          std::string& what);

private:
    bool checkStackDone(std::string& what);

    Side mSide;
    std::string mIndent;
    Registry mRegistry;
    Registry::Display* mDisplay = nullptr;
    Registry::Stack* mStack = nullptr;
    uint32_t mDisplayId = 0, mStackId = 0;
    bool mStackEmptyLine = false;  // the policy's "ids is empty" was read
};

}  // namespace nbhost
