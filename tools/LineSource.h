// The lines of an input file ("-": standard input), numbered from 1, with the
// name to use in error messages.
#pragma once

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

namespace nbhost {

class LineSource {
public:
    // path "-" reads standard input. ok() tells whether the file opened.
    explicit LineSource(const std::string& path);
    ~LineSource();
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    bool ok() const { return mFile != nullptr; }
    const std::string& name() const { return mName; }
    int lineNumber() const { return mLine; }

    // The next line without its newline (and without a carriage return before
    // it); false at the end of the input.
    bool next(std::string& line);

private:
    std::string mName;
    FILE* mFile;
    bool mOwned;
    int mLine = 0;
};

class Output;

// Calls handle with the words of every line of in that holds any (see
// splitWords). A line that cannot be split, or for which handle returns an
// error text ("expected ..."), is reported through out; the loop stops
// where out says the run must stop (--strict).
void forEachWordLine(
    LineSource& in, Output& out,
    const std::function<std::string(const std::vector<std::string>& words, int line)>& handle);

}  // namespace nbhost
