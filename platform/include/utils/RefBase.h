// Reference-counted objects. A RefBase carries a strong count; each sp<T>
// holds one strong reference, and the object deletes itself when the last
// one goes. The count is atomic, so references may be taken and dropped
// from any thread.
//
// The first strong reference calls onFirstRef(); the release of the last
// calls onLastStrongRef() just before the object is deleted. This stand-in
// has no weak references, so onIncStrongAttempted() and onLastWeakRef() keep
// their default behaviour and are never called by it.
#pragma once

#include <stdint.h>

#include <atomic>

#include <utils/StrongPointer.h>

namespace android {

class RefBase {
public:
    void incStrong(const void* id) const;
    void decStrong(const void* id) const;
    // A strong reference even when it is the first (for force_set).
    void forceIncStrong(const void* id) const;
    // A strong reference to an object that already has one; aborts when it
    // has none yet or none any more (for fromExisting).
    void incStrongRequireStrong(const void* id) const;

    // The number of strong references held now. Before the first one it
    // reads, as on the platform, as a large mark (1 << 28), not 0.
    int32_t getStrongCount() const;

protected:
    enum { FIRST_INC_STRONG = 0x0001 };

    RefBase();
    virtual ~RefBase();

    virtual void onFirstRef();
    virtual void onLastStrongRef(const void* id);
    virtual bool onIncStrongAttempted(uint32_t flags, const void* id);
    virtual void onLastWeakRef(const void* id);

private:
    RefBase(const RefBase&) = delete;
    RefBase& operator=(const RefBase&) = delete;

    mutable std::atomic<int32_t> mStrong;
};

}  // namespace android
