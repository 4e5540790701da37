// Reading a fixed-size message (a record, a report, an acknowledgement)
// from a pipe or stream socket, which may hand it over in pieces.
#pragma once

#include <stddef.h>

namespace nbio {

// Reads exactly size bytes into buffer, continuing after short reads and
// retrying reads a signal interrupted. False when end of file or another
// failure (errno tells) came first; what arrived is then in buffer.
bool readFully(int fd, void* buffer, size_t size);

}  // namespace nbio
