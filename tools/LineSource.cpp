#include "LineSource.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Output.h"
#include "Words.h"

namespace nbhost {

FILE* openReadable(const std::string& path, std::string& problem) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot read " + path + ": " + strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        problem = "cannot read " + path + ": " +
                  (S_ISDIR(info.st_mode) ? std::string("it is a folder") : strerror(errno));
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "r");
    if (file == nullptr) {
        problem = "cannot read " + path + ": " + strerror(errno);
        close(fd);
    }
    return file;
}

LineSource::LineSource(const std::string& path) : mName(path == "-" ? "<stdin>" : path) {
    if (path == "-") {
        struct stat info {};
        if (fstat(STDIN_FILENO, &info) == 0 && S_ISDIR(info.st_mode)) {
            mFailure = "cannot read <stdin>: it is a folder";
            return;
        }
        mFile = stdin;
        return;
    }
    mFile = openReadable(path, mFailure);
    mOwned = mFile != nullptr;
}

LineSource::~LineSource() {
    if (mOwned && mFile) fclose(mFile);
}

bool LineSource::next(std::string& line) {
    line.clear();
    if (!ok()) return false;
    int c;
    bool any = false;
    while ((c = getc(mFile)) != EOF) {
        if (mAfterCr) {
            // The line before ended with a carriage return: a newline right
            // after it belongs to that end (CR LF), anything else starts
            // this line (a CR-only end).
            mAfterCr = false;
            if (c == '\n') continue;
            ++mCrOnly;
        }
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            mAfterCr = true;
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    if (c == EOF && mAfterCr) {
        mAfterCr = false;
        ++mCrOnly;
    }
    if (c == EOF && ferror(mFile)) {
        mFailure = "cannot read " + mName + " after line " + std::to_string(mLine) + ": " +
                   strerror(errno);
        return false;
    }
    if (!any) return false;
    mUnended = c == EOF;
    ++mLine;
    return true;
}

int checkInput(const LineSource& in, const char* command) {
    if (!in.failed()) return -1;
    fprintf(stderr, "nbfunc-host %s: %s\n", command, in.failure().c_str());
    return 2;
}

void forEachWordLine(
    LineSource& in, Output& out,
    const std::function<std::string(const std::vector<std::string>& words, int line)>& handle) {
    std::string line, what;
    std::vector<std::string> words;
    while (in.next(line)) {
        if (!splitWords(line, words, what)) {
            if (!out.error(in.name(), in.lineNumber(), what)) return;
            continue;
        }
        if (words.empty()) continue;
        std::string error = handle(words, in.lineNumber());
        if (!error.empty() && !out.error(in.name(), in.lineNumber(), error)) return;
        out.flush();
    }
}

}  // namespace nbhost
