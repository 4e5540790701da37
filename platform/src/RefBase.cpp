#include <cstdlib>

#include <log/log.h>
#include <utils/RefBase.h>

namespace android {

// The count starts at this mark so that the first incStrong can tell it is
// the first and call onFirstRef.
static constexpr int32_t kInitialStrongValue = 1 << 28;

RefBase::RefBase() : mStrong(kInitialStrongValue) {}

RefBase::~RefBase() = default;

void RefBase::incStrong(const void* /*id*/) const {
    int32_t before = mStrong.fetch_add(1, std::memory_order_relaxed);
    if (before == kInitialStrongValue) {
        mStrong.fetch_sub(kInitialStrongValue, std::memory_order_relaxed);
        const_cast<RefBase*>(this)->onFirstRef();
    }
}

void RefBase::forceIncStrong(const void* id) const { incStrong(id); }

void RefBase::incStrongRequireStrong(const void* /*id*/) const {
    int32_t before = mStrong.fetch_add(1, std::memory_order_relaxed);
    if (before <= 0 || before == kInitialStrongValue) {
        __android_log_print(ANDROID_LOG_FATAL, "RefBase",
                            "incStrongRequireStrong of %p, which has no strong reference", this);
        abort();
    }
}

void RefBase::decStrong(const void* id) const {
    int32_t before = mStrong.fetch_sub(1, std::memory_order_release);
    if (before == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        RefBase* self = const_cast<RefBase*>(this);
        self->onLastStrongRef(id);
        delete self;
    }
}

int32_t RefBase::getStrongCount() const { return mStrong.load(std::memory_order_relaxed); }

void RefBase::onFirstRef() {}

void RefBase::onLastStrongRef(const void* /*id*/) {}

bool RefBase::onIncStrongAttempted(uint32_t flags, const void* /*id*/) {
    return (flags & FIRST_INC_STRONG) != 0;
}

void RefBase::onLastWeakRef(const void* /*id*/) {}

}  // namespace android
