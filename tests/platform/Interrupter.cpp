#include "Interrupter.h"

#include <signal.h>

#include <chrono>

namespace nbtest {

namespace {

std::atomic<int> gHandled{0};

void onSignal(int) { ++gHandled; }

}  // namespace

Interrupter::Interrupter(pthread_t target) : mTarget(target) {
    struct sigaction action = {};
    action.sa_handler = onSignal;  // no SA_RESTART
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
    mStart = gHandled.load();
    mSender = std::thread([this] {
        while (!mDone) {
            pthread_kill(mTarget, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
}

int Interrupter::stop() {
    mDone = true;
    if (mSender.joinable()) mSender.join();
    return gHandled.load() - mStart;
}

}  // namespace nbtest
