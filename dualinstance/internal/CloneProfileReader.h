// The clone profile's line reader, over a stream the caller opened. It is
// what WhiteList::initWhiteList() runs on "/system/etc/nimbara_clone", kept
// apart so that tools and fuzzers can feed it any stream (fmemopen, a file
// of their own) and watch what becomes of each line.
//
// Not exported: only the library, its tests, tools and fuzzers use it.
#pragma once

#include <stdio.h>

#include <functional>
#include <string>

class CloneProfileReader {
public:
    static constexpr const char* kPath = "/system/etc/nimbara_clone";
    static constexpr int kReadSize = 256;     // one read: 255 characters and the terminator
    static constexpr size_t kWordSize = 127;  // a word: 126 characters and the terminator
    static constexpr int kMaxItems = 1024;

    enum class Outcome {
        kItem,             // stored in the table
        kComment,          // holds "//"
        kNoLetterOrDigit,  // blank or punctuation only
        kWordTooLong,      // a word of more than 126 characters; dropped, warned
        kTableFull,        // past the 1024th item; dropped, warned
    };

    // What became of one read. number counts physical lines from 1; the
    // pieces of a line longer than one read share its number.
    struct Line {
        int number;
        std::string text;  // the trimmed read
        Outcome outcome;
    };
    using Observer = std::function<void(const Line&)>;

    // Frees a loaded table, then fills WHITELIST and WHITELIST_LEN from the
    // stream's lines until its end (the table is loaded afterwards, possibly
    // with 0 items). observer, when set, hears of every read in order.
    // The two dropping outcomes are also logged at warning.
    static void load(FILE* stream, const Observer& observer = Observer());

    // A short English text for an outcome ("item", "comment", ...).
    static const char* describe(Outcome outcome);
};
