// Waiting for a forked child to end, in a program whose signal handlers
// may interrupt the wait.
#pragma once

#include <sys/types.h>

namespace nbio {

// Waits for the child pid to end, retrying waits a signal interrupted, and
// returns its wait status (for WIFEXITED and the like). -1, which no wait
// status is, when waitpid failed otherwise (errno tells: ECHILD when pid
// is not a child of this process).
int waitForChild(pid_t pid);

}  // namespace nbio
