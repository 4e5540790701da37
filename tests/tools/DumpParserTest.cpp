// The shared dump parser's two modes on the same texts: what the library
// writes reads the same in both, and what the found mode forgives (blanks
// at line ends, an indent, leading zeros) the exact mode names.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dump/DumpParser.h"

namespace {

using nbdump::DumpParser;
using nbdump::Side;

// The displays as one line: "2:t1{7m[812 815] 8[]}".
std::string shown(const std::vector<nbdump::Display>& displays) {
    std::string out;
    for (const nbdump::Display& d : displays) {
        out +=
            (out.empty() ? "" : " ") + std::to_string(d.id) + ":t" + std::to_string(d.type) + "{";
        for (size_t i = 0; i < d.stacks.size(); ++i) {
            const nbdump::Stack& s = d.stacks[i];
            out += (i ? " " : "") + std::to_string(s.id) + (s.muted ? "m[" : "[");
            for (size_t k = 0; k < s.ids.size(); ++k)
                out += (k ? " " : "") + std::to_string(s.ids[k]);
            out += "]";
        }
        out += "}";
    }
    return out;
}

TEST(DumpParser, TheLibrarysTextReadsAlikeInBothModesAndOnlyTheFoundModeForgives) {
    struct Case {
        Side side;
        const char* text;
        const char* exactWhy;  // "" when the exact mode reads it
        const char* found;     // what the found mode reads, or "error"
    } cases[] = {
        {Side::kPolicy,
         "Smart Audio Info: \ndisplay - 2 type - 1\n stack 7 muted: 1\n    0 - 812 \n"
         "    1 - 815 \n stack 8 muted: 0\n    ids is empty\ndisplay - -1 type - 0\n",
         "", "2:t1{7m[812 815] 8[]} -1:t0{}"},
        {Side::kMixer, "Smart Info:\ndisplay -  2 \n stack 7 muted: 1\n    0 - 812 \n", "",
         "2:t0{7m[812]}"},
        // Blanks at the ends taken off, numbers with leading zeros.
        {Side::kMixer, "Smart Info:\ndisplay -  2\n stack 07 muted: 1   \n    0 - 812\n",
         "line \"display -  2\"", "2:t0{7m[812]}"},
        // A display listed twice: the exact mode keeps what is written, the
        // found mode cannot tell which holds.
        {Side::kMixer, "Smart Info:\ndisplay -  2 \ndisplay -  2 \n", "", "error"},
        // A policy stack with neither ids nor "ids is empty" is a block cut
        // short when found; the exact mode checks the lines alone.
        {Side::kPolicy, "Smart Audio Info: \ndisplay - 2 type - 1\n stack 7 muted: 0\n", "",
         "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<nbdump::Display> exact, found;
        EXPECT_EQ(c.exactWhy, DumpParser::readExact(c.text, c.side, exact));
        std::string what;
        const bool read = DumpParser::readFound(c.text, c.side, found, what);
        EXPECT_EQ(c.found, read ? shown(found) : std::string("error")) << what;
        if (std::string(c.exactWhy).empty() && read) {
            EXPECT_EQ(shown(exact), shown(found));
        }
    }
}

}  // namespace
