// Keeps interrupting one thread with a signal whose handler is installed
// without SA_RESTART, so that every blocking call that thread makes may
// fail with EINTR or end short: for testing that loops carry on.
//
//   Interrupter storm(pthread_self());
//   ... blocking calls ...
//   EXPECT_GT(storm.stop(), 0);  // signals handled
#pragma once

#include <pthread.h>

#include <atomic>
#include <thread>

namespace nbtest {

class Interrupter {
public:
    // Starts sending SIGUSR1 to target about every half millisecond. The
    // handler stays installed afterwards: a signal still on its way must
    // not end the test program.
    explicit Interrupter(pthread_t target);
    ~Interrupter() { stop(); }
    Interrupter(const Interrupter&) = delete;
    Interrupter& operator=(const Interrupter&) = delete;

    // Stops sending; how many signals were handled since the start.
    int stop();

private:
    pthread_t mTarget;
    int mStart = 0;
    std::atomic<bool> mDone{false};
    std::thread mSender;
};

}  // namespace nbtest
