// Retrying a system call that a signal interrupted. The library runs on its
// hosts' threads, and a host may have handlers installed without SA_RESTART,
// so every blocking or path-taking call is retried on EINTR.
#pragma once

#include <errno.h>

namespace android {

// Calls call() until it returns something other than -1 with errno EINTR,
// and returns that result (errno as the last call left it).
//
// Example:
//   int fd = retryOnEintr([&] { return open(path, O_RDONLY | O_CLOEXEC); });
template <typename Call>
auto retryOnEintr(Call call) {
    auto result = call();
    while (result == -1 && errno == EINTR) result = call();
    return result;
}

}  // namespace android
