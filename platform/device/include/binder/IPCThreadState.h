// Per-thread state of the binder: who called the current incoming call.
//
// Outside a call the calling identity is the process's own pid and uid.
// clearCallingIdentity() resets it to that and returns a token of the
// identity before; restoreCallingIdentity(token) sets it back. The token is
// ((int64_t)uid << 32) | pid, so a test or tool can act as another caller:
//   IPCThreadState::self()->restoreCallingIdentity((int64_t(uid) << 32) | pid);
#pragma once

#include <stdint.h>
#include <sys/types.h>

namespace android {

class IPCThreadState {
public:
    static IPCThreadState* self();

    [[nodiscard]] pid_t getCallingPid() const;
    [[nodiscard]] uid_t getCallingUid() const;
    int64_t clearCallingIdentity();
    void restoreCallingIdentity(int64_t token);

private:
    IPCThreadState();

    pid_t mCallingPid;
    uid_t mCallingUid;
};

}  // namespace android
