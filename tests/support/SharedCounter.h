// A count that forked processes add to and any of them reads, kept in one
// shared anonymous mapping made before the forks: how a test learns that a
// racer it started has made progress, whatever the machine's load.
//
//   nbtest::SharedCounter swaps;
//   if (fork() == 0) { for (;;) if (swapOnce()) swaps.add(); }
//   while (swaps.value() < 100 && beforeTheDeadline()) keepRacing();
#pragma once

#include <sys/mman.h>

#include <atomic>
#include <new>

namespace nbtest {

class SharedCounter {
public:
    SharedCounter() {
        void* page =
            mmap(nullptr, sizeof(Count), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) mCount = new (page) Count(0);
    }
    ~SharedCounter() {
        if (mCount != nullptr) munmap(mCount, sizeof(Count));
    }
    SharedCounter(const SharedCounter&) = delete;
    SharedCounter& operator=(const SharedCounter&) = delete;

    // False when the mapping could not be made (then the count stays 0).
    bool valid() const { return mCount != nullptr; }
    void add(long n = 1) {
        if (mCount != nullptr) mCount->fetch_add(n, std::memory_order_relaxed);
    }
    long value() const { return mCount != nullptr ? mCount->load(std::memory_order_relaxed) : 0; }

private:
    // Lock-free, so the same in every process that maps it.
    using Count = std::atomic<long>;
    static_assert(Count::is_always_lock_free, "a shared count must not need a lock");
    Count* mCount = nullptr;
};

}  // namespace nbtest
