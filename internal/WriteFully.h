// Writing a dump to a descriptor the host hands in: a pipe or socket may
// take less than the whole text per write, and a signal may interrupt one.
#pragma once

#include <stddef.h>

namespace android {

// Writes all length bytes of data to fd, continuing after short writes and
// retrying writes interrupted by a signal. Returns false at the first other
// failure (errno tells), having written what went before.
bool writeFully(int fd, const char* data, size_t length);

}  // namespace android
