// Collects what a piece of code writes to a file descriptor, through a real
// pipe. A reader thread drains the pipe while the writer runs, so a writer
// larger than the pipe's buffer does not block.
#pragma once

#include <functional>
#include <string>

namespace nbtest {

// Calls writer with the write end of a fresh pipe and returns every byte
// written to it.
std::string captureFd(const std::function<void(int fd)>& writer);

// Like captureFd, but the pipe's buffer is made as small as the kernel
// allows (one page), so a larger text cannot go out in one write.
std::string captureFdSmallPipe(const std::function<void(int fd)>& writer);

}  // namespace nbtest
