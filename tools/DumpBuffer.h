// Captures what a dump(fd) call writes, through one buffer kept and reused
// for every call: no file is made per dump, and no reader thread is needed.
//
// The buffer is a pipe (the policy's dump writes one line per call, and a
// pipe takes a small write at less cost than a file) whose writes never
// block: a dump that may not have fitted is taken again through an
// anonymous file in memory, which holds any size, and that file serves
// every dump from then on.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <functional>
#include <string>

namespace nbhost {

class DumpBuffer {
public:
    DumpBuffer();
    ~DumpBuffer();
    DumpBuffer(const DumpBuffer&) = delete;
    DumpBuffer& operator=(const DumpBuffer&) = delete;

    // Runs dump on the buffer's descriptor and returns what it wrote (empty
    // when no buffer could be made). The text stays until the next call.
    const std::string& capture(const std::function<void(int fd)>& dump);

    // Whether dumps go through the file now (a dump did not fit the pipe,
    // or no pipe could be made).
    bool throughFile() const { return mPipe[0] < 0; }

private:
    bool captureFromPipe(const std::function<void(int fd)>& dump);
    void captureFromFile(const std::function<void(int fd)>& dump);
    bool openFile();
    void closePipe();

    int mPipe[2] = {-1, -1};
    size_t mCapacity = 0;  // what the pipe holds
    int mFd = -1;
    FILE* mFile = nullptr;  // the fallback where memory files are missing
    std::string mText;
};

}  // namespace nbhost
