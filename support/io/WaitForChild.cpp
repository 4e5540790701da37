#include "support/io/WaitForChild.h"

#include <sys/wait.h>

#include "internal/Eintr.h"

namespace nbio {

int waitForChild(pid_t pid) {
    int status = 0;
    if (android::retryOnEintr([&] { return waitpid(pid, &status, 0); }) < 0) return -1;
    return status;
}

}  // namespace nbio
