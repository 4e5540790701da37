// The lines of an input file ("-": standard input), numbered from 1, with the
// name to use in error messages. A bugreport zip is read as its main text.
// Bytes are read as they come (a pipe from a live log gives each line when
// it is written) into a buffer of fixed size.
#pragma once

#include <stdio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nbhost {

class LineSource {
public:
    // path "-" reads standard input. ok() tells whether the input can be
    // read: a folder, a missing or unreadable file is not (failure() says
    // why).
    explicit LineSource(const std::string& path);
    ~LineSource();
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    bool ok() const { return (mFd >= 0 || mZip != nullptr) && mFailure.empty(); }
    const std::string& name() const { return mName; }
    int lineNumber() const { return mLine; }

    // The next line without its end: a newline, a carriage return and a
    // newline, or a carriage return alone; false at the end of the input or
    // on a read error (then failed()).
    bool next(std::string& line);

    // How many lines so far ended with a carriage return alone.
    int crOnlyLines() const { return mCrOnly; }
    // Whether the last line read ended with the input, not with a line end
    // (it may have been cut short).
    bool lastLineUnended() const { return mUnended; }

    // Whether opening or reading failed, and the reason ("cannot read X: ...").
    bool failed() const { return !mFailure.empty(); }
    const std::string& failure() const { return mFailure; }

private:
    // Fills the buffer; false at the end or on an error (then mFailure).
    bool fill();

    std::string mName;
    int mFd = -1;
    bool mOwned = false;
    std::unique_ptr<class BugreportZip> mZip;
    std::string mBuffer;
    size_t mStart = 0, mEnd = 0;
    bool mAtEnd = false;
    int mLine = 0;
    int mCrOnly = 0;
    bool mAfterCr = false;
    bool mUnended = false;
    std::string mFailure;
};

class Output;

// Opens path for reading; nullptr, with the reason in problem ("cannot read
// PATH: it is a folder"), when it is missing, unreadable or a folder.
FILE* openReadable(const std::string& path, std::string& problem);

// Calls handle with the words of every line of in that holds any (see
// splitWords). A line that cannot be split, or for which handle returns an
// error text ("expected ..."), is reported through out; the loop stops
// where out says the run must stop (--strict).
void forEachWordLine(
    LineSource& in, Output& out,
    const std::function<std::string(const std::vector<std::string>& words, int line)>& handle);

// The common start of a command reading one input: prints
// "nbfunc-host COMMAND: <failure>" and returns 2 when in cannot be read,
// else -1.
int checkInput(const LineSource& in, const char* command);

}  // namespace nbhost
