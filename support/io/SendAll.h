// Sending a whole buffer over a stream socket whose peer may go away at any
// time: a closed peer must end in an error, not in SIGPIPE killing the
// sender.
#pragma once

#include <stddef.h>

namespace nbio {

// Sends all size bytes of data on the socket fd (MSG_NOSIGNAL), continuing
// after short sends and retrying sends a signal interrupted. False at the
// first other failure (errno tells: EPIPE or ECONNRESET when the peer has
// gone), having sent what went before.
bool sendAll(int fd, const void* data, size_t size);

}  // namespace nbio
