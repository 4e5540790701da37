// Writing a whole buffer to a pipe or file: a pipe may take less than all
// of it per write, and a signal may interrupt one.
#pragma once

#include <stddef.h>

namespace nbio {

// Writes all size bytes of data to fd, continuing after short writes and
// retrying writes a signal interrupted. False at the first other failure
// (errno tells), having written what went before. For sockets use sendAll,
// which does not raise SIGPIPE.
bool writeAll(int fd, const void* data, size_t size);

}  // namespace nbio
