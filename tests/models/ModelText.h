// Text rules the reference models read and write by, written the plain way
// and apart from the library's own code, so that a model checks the library
// instead of repeating it.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace nbmodel {

// The non-empty runs of bytes between delimiter bytes, in order: what the
// library's tokenizer yields.
std::vector<std::string> tokens(const std::string& text, const char* delimiters);

// atoi's rules (white space, a sign, decimal digits; the rest ignored),
// saturating at the 32-bit limits. False when there is no digit.
bool readNumber(const std::string& text, int32_t* value);
int32_t readNumberOr0(const std::string& text);

// The pairs of a parameter string: the text up to its first zero byte,
// split at ";" (empty segments vanish), key before the first "=", the last
// value of a repeated key kept.
std::map<std::string, std::string> parsePairs(const std::string& text);

// Pairs in key order (bytewise, as strcmp), "k=v" joined by ";".
std::string joinPairs(const std::map<std::string, std::string>& pairs);

// Ids written with "%d", joined by ",".
std::string joinIds(const std::vector<int32_t>& ids);

// The two steps of a move, as their definitions read, loop in loop.
// Removes from ids every element equal to any entry of list; the others
// keep their order.
void removeListed(std::vector<uint32_t>& ids, const std::vector<int32_t>& list);
// For each element of held, in order, removes from list the first entry
// equal to it, if any.
void dropHeld(std::vector<int32_t>& list, const std::vector<uint32_t>& held);

}  // namespace nbmodel
