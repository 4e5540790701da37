// The clone profile's format: how a stream is cut into reads, which reads
// are ignored and how a kept line gives its two words. It is a parser only:
// it reports every read to its observer and keeps nothing, so the table
// loader (CloneProfileTable) and tools or fuzzers that want to watch each
// line all hear the same judgement.
//
//   CloneProfileReader::read(stream, [](const CloneProfileReader::Line& line) {
//       if (line.outcome == CloneProfileReader::Outcome::kItem) use(line.key, line.value);
//   });
//
// Not exported: only the library, its tests, tools and fuzzers use it.
#pragma once

#include <stdio.h>

#include <functional>
#include <string>

namespace android {

class CloneProfileReader {
public:
    static constexpr int kReadSize = 256;     // one read: 255 characters and the terminator
    static constexpr size_t kWordSize = 127;  // a word: 126 characters and the terminator

    enum class Outcome {
        kItem,             // a kept line: key and value hold its first two words
        kComment,          // holds "//"
        kNoLetterOrDigit,  // blank or punctuation only
        kWordTooLong,      // a word of more than 126 characters
        kTableFull,        // never given by the reader: the table's answer to an item
                           // past its last slot
    };

    // What became of one read. number counts physical lines from 1 by the
    // bytes read, so a NUL byte inside a line does not shift later numbers;
    // the pieces of a line longer than one read share its number.
    struct Line {
        int number;
        std::string text;  // the trimmed read, up to a NUL byte it may hold
        Outcome outcome;
        std::string key;    // kItem only: the first word
        std::string value;  // kItem only: the second word, "" when the line has one
    };
    using Observer = std::function<void(const Line&)>;

    // Reads the stream to its end and reports every read, in order.
    static void read(FILE* stream, const Observer& observer);

    // The profile's white space: space, \t, \n, \v, \f and \r.
    static bool isWhiteSpace(unsigned char c);
    // Removes leading and trailing white space of a terminated text in place.
    static void trim(char* text);

    // A short English text for an outcome ("item", "comment", ...).
    static const char* describe(Outcome outcome);
};

}  // namespace android
