#include "DumpBuffer.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <unistd.h>

namespace nbhost {

namespace {

// The pipe is asked for this much room; a smaller one still works, it only
// hands over to the file sooner.
constexpr int kPipeSize = 1 << 20;

}  // namespace

DumpBuffer::DumpBuffer() {
    if (pipe2(mPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        mPipe[0] = mPipe[1] = -1;
        return;
    }
    fcntl(mPipe[1], F_SETPIPE_SZ, kPipeSize);  // refused above the system's bound
    const int size = fcntl(mPipe[1], F_GETPIPE_SZ);
    if (size <= PIPE_BUF) {
        closePipe();
        return;
    }
    mCapacity = static_cast<size_t>(size);
}

DumpBuffer::~DumpBuffer() {
    closePipe();
    if (mFile) {
        fclose(mFile);
    } else if (mFd >= 0) {
        close(mFd);
    }
}

void DumpBuffer::closePipe() {
    for (int& fd : mPipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

bool DumpBuffer::openFile() {
    if (mFd >= 0) return true;
    // A memory file: a file on disk makes a dump of many lines slow.
    mFd = memfd_create("nbfunc-host-dump", MFD_CLOEXEC);
    if (mFd < 0) {
        mFile = tmpfile();
        if (mFile != nullptr) mFd = fileno(mFile);
    }
    return mFd >= 0;
}

const std::string& DumpBuffer::capture(const std::function<void(int fd)>& dump) {
    mText.clear();
    if (mPipe[0] >= 0) {
        if (captureFromPipe(dump)) return mText;
        // A write may have found the pipe full and been refused.
        closePipe();
        mText.clear();
    }
    captureFromFile(dump);
    return mText;
}

bool DumpBuffer::captureFromPipe(const std::function<void(int fd)>& dump) {
    dump(mPipe[1]);
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(mPipe[0], chunk, sizeof(chunk));
        if (got > 0) {
            mText.append(chunk, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;  // EAGAIN: all that was written is read
    }
    // A write of up to PIPE_BUF bytes goes whole or not at all: while less
    // than that was ever free, one may have been refused, and the text may
    // lack it.
    return mText.size() + PIPE_BUF <= mCapacity;
}

void DumpBuffer::captureFromFile(const std::function<void(int fd)>& dump) {
    // The file is written from its start again; what lies past the new
    // text's end is not read.
    if (!openFile() || lseek(mFd, 0, SEEK_SET) != 0) return;
    dump(mFd);
    // The writes leave the offset at the end: that is the text's size.
    const off_t size = lseek(mFd, 0, SEEK_CUR);
    if (size <= 0) return;
    mText.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < mText.size()) {
        const ssize_t got = pread(mFd, &mText[done], mText.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    mText.resize(done);
}

}  // namespace nbhost
