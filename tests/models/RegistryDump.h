// Reading the dump text of either audio registry back into displays,
// stacks and ids: one reader for the policy's form and the mixer's, used by
// both test harnesses.
//
// The policy writes               the mixer writes
//   "Smart Audio Info: \n"          "Smart Info:\n"
//   "display - 2 type - 1\n"        "display -  2 \n"
//   " stack 7 muted: 1\n"           " stack 7 muted: 1\n"
//   "    0 - 812 \n"                "    0 - 812 \n"
//   "    ids is empty\n"            (nothing for an empty stack)
//
// Every line must be of its form exactly, numbers as "%d" writes them, ids
// numbered from 0 within their stack, and the text must end with a
// newline.
//
//   std::vector<nbmodel::DumpDisplay> displays;
//   std::string why = nbmodel::readDump(text, nbmodel::DumpForm::kMixer, displays);
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace nbmodel {

enum class DumpForm { kPolicy, kMixer };

struct DumpStack {
    int32_t id = 0;
    int32_t muted = 0;  // as written; the mixer writes only 0 or 1
    std::vector<int32_t> ids;
};

struct DumpDisplay {
    int32_t id = 0;
    int32_t type = 0;  // the policy's form only
    std::vector<DumpStack> stacks;
};

// Reads text into displays (emptied first). Returns "" when all of it is of
// the form, else what is not: "header", "no final newline" or
// "line \"<the line>\"".
std::string readDump(const std::string& text, DumpForm form, std::vector<DumpDisplay>& displays);

}  // namespace nbmodel
