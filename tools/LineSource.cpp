#include "LineSource.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BugreportZip.h"
#include "Output.h"
#include "Words.h"

namespace nbhost {

namespace {

constexpr size_t kBufferSize = 64 * 1024;
// A longer line is no log line and no event: the input is refused rather
// than held whole.
constexpr size_t kMaxLine = 1024 * 1024;

}  // namespace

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

LineSource::LineSource(const std::string& path)
    : mName(path == "-" ? "<stdin>" : path), mBuffer(kBufferSize, '\0') {
    if (path == "-") {
        struct stat info {};
        if (fstat(STDIN_FILENO, &info) == 0 && S_ISDIR(info.st_mode)) {
            mFailure = "cannot read <stdin>: it is a folder";
            return;
        }
        mFd = STDIN_FILENO;
        return;
    }
    FILE* file = openReadable(path, mFailure);
    if (file == nullptr) return;
    mFd = dup(fileno(file));
    fclose(file);
    if (mFd < 0) {
        mFailure = "cannot read " + path + ": " + strerror(errno);
        return;
    }
    mOwned = true;
    // A zip (a bugreport as adb writes it) is read as its main text.
    char magic[4];
    const ssize_t got = pread(mFd, magic, sizeof(magic), 0);
    if (got == static_cast<ssize_t>(sizeof(magic)) && BugreportZip::isZip(magic, sizeof(magic))) {
        const int fd = mFd;
        mFd = -1;
        mOwned = false;
        mZip = BugreportZip::open(fd, path, mFailure);
        if (!mZip) return;
        mName = path + " (" + mZip->entry() + ")";
    }
}

LineSource::~LineSource() {
    if (mOwned && mFd >= 0) close(mFd);
}

bool LineSource::fill() {
    if (mAtEnd) return false;
    mStart = 0;
    mEnd = 0;
    ssize_t got;
    if (mZip) {
        got = mZip->read(&mBuffer[0], mBuffer.size());
        if (got < 0) {
            mFailure = "cannot read " + mName + " after line " + std::to_string(mLine) + ": " +
                       mZip->problem();
            return false;
        }
    } else {
        do {
            got = read(mFd, &mBuffer[0], mBuffer.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            mFailure = "cannot read " + mName + " after line " + std::to_string(mLine) + ": " +
                       strerror(errno);
            return false;
        }
    }
    if (got == 0) {
        mAtEnd = true;
        return false;
    }
    mEnd = static_cast<size_t>(got);
    return true;
}

bool LineSource::next(std::string& line) {
    line.clear();
    if (!ok()) return false;
    bool any = false;
    bool ended = false;
    while (!ended) {
        if (mStart == mEnd && !fill()) break;
        if (mAfterCr) {
            // The line before ended with a carriage return: a newline right
            // after it belongs to that end (CR LF), anything else starts
            // this line (a CR-only end).
            mAfterCr = false;
            if (mBuffer[mStart] == '\n') {
                ++mStart;
                continue;
            }
            ++mCrOnly;
        }
        any = true;
        // The rest of this line in the buffer, up to its end.
        size_t i = mStart;
        while (i < mEnd && mBuffer[i] != '\n' && mBuffer[i] != '\r') ++i;
        if (line.size() + (i - mStart) > kMaxLine) {
            mFailure = "cannot read " + mName + ": line " + std::to_string(mLine + 1) +
                       " is longer than " + std::to_string(kMaxLine) + " bytes";
            return false;
        }
        line.append(mBuffer, mStart, i - mStart);
        if (i < mEnd) {
            mAfterCr = mBuffer[i] == '\r';
            ended = true;
            ++i;
        }
        mStart = i;
    }
    if (!ended && mAfterCr && mAtEnd) {
        mAfterCr = false;
        ++mCrOnly;
    }
    if (failed()) return false;
    if (!any) return false;
    mUnended = !ended;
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
