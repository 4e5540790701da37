// Splitting a line of the tool's input formats into words and reading
// numbers from them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace nbhost {

// Splits at white space; a word in double quotes may hold white space
// ("a b"), and \" and \\ escape inside quotes. A '#' outside quotes at the
// start of a word begins a comment. Returns false (with what) on an
// unterminated quote.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& what);

// Whole-word integers within the type's range: an optional sign, then
// decimal digits or 0x and hexadecimal digits. A leading zero does not make
// a number octal. Return false when the word is not such a number.
bool parseInt(const std::string& word, int64_t min, int64_t max, int64_t& value);
bool parseInt32(const std::string& word, int32_t& value);
bool parseUint32(const std::string& word, uint32_t& value);
bool parseFloat(const std::string& word, float& value);

// Comma-separated numbers ("1,2.5,-3"); false on any part that is not one.
bool parseFloats(const std::string& word, std::vector<float>& values);
bool parseInt32s(const std::string& word, std::vector<int32_t>& values);

}  // namespace nbhost
