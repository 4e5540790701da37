// Connecting to a local stream socket that may not be there yet: a server
// makes its socket file only once it is running (or again between two
// peers), so the first attempts may find no file or nobody listening.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace nbio {

// How connectWithDeadline ended.
struct Connection {
    // The connected socket (close-on-exec), the caller's to close; -1 when
    // no connection was made.
    int fd = -1;
    // When fd is -1: ENAMETOOLONG when path does not fit in a socket
    // address (nothing was tried), else the errno of the last call that
    // failed.
    int error = 0;
    // When fd is -1: socket() itself failed, not connect().
    bool socketFailed = false;
};

// Connects a new AF_UNIX stream socket to the socket file at path. While
// the file is missing (ENOENT), nobody listens on it (ECONNREFUSED) or its
// queue is full (EAGAIN), it waits pause and tries again, until deadline;
// a signal interrupting connect() only repeats the call. Any other error
// ends it at once. At least one attempt is made, even past the deadline.
//
// keepWaiting, when given, is asked after every failed attempt (whatever
// the error); false ends the waiting there, with that attempt's error. A
// caller uses it to stop once the server it waits for has failed.
//
// Example:
//   nbio::Connection c = nbio::connectWithDeadline(
//       path, std::chrono::steady_clock::now() + std::chrono::seconds(5),
//       std::chrono::milliseconds(2));
//   if (c.fd < 0) fprintf(stderr, "connect: %s\n", strerror(c.error));
Connection connectWithDeadline(const std::string& path,
                               std::chrono::steady_clock::time_point deadline,
                               std::chrono::milliseconds pause,
                               const std::function<bool()>& keepWaiting = nullptr);

}  // namespace nbio
