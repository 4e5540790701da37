// Reading the dump text of either audio registry back into displays,
// stacks and ids, for both test harnesses: the shared dump parser in its
// exact mode (support/dump/DumpParser.h), under the models' names.
//
// Every line must be of its form exactly, numbers as "%d" writes them, ids
// numbered from 0 within their stack, and the text must end with a
// newline.
//
//   std::vector<nbmodel::DumpDisplay> displays;
//   std::string why = nbmodel::readDump(text, nbmodel::DumpForm::kMixer, displays);
#pragma once

#include <string>
#include <vector>

#include "support/dump/DumpParser.h"

namespace nbmodel {

using DumpForm = nbdump::Side;
using DumpStack = nbdump::Stack;
using DumpDisplay = nbdump::Display;

// Reads text into displays (emptied first). Returns "" when all of it is of
// the form, else what is not: "header", "no final newline" or
// "line \"<the line>\"".
std::string readDump(const std::string& text, DumpForm form, std::vector<DumpDisplay>& displays);

}  // namespace nbmodel
