// Reading a pipe, socket or file to its end, for collecting what a child
// process or a piece of code wrote.
#pragma once

#include <stddef.h>

#include <chrono>
#include <string>

namespace nbio {

// Reads fd from where it stands until end of file and returns every byte,
// retrying reads a signal interrupted. At another failure it stops and
// returns what came before (errno tells). fd stays open.
std::string readAll(int fd);

// The same as a reader that starts late and takes little at a time, so
// that a writer blocks again and again on a full pipe: it waits start,
// then reads at most chunk bytes a time and waits pause after each.
std::string readAllSlowly(int fd, std::chrono::microseconds start, size_t chunk,
                          std::chrono::microseconds pause);

}  // namespace nbio
