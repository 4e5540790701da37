// sp<T>: a strong reference to a RefBase object. Copying an sp takes a
// reference, destroying or clearing it drops one.
//
// Example:
//   sp<Foo> foo = new Foo();   // count 1
//   sp<Foo> other = foo;       // count 2
//   foo.clear();               // count 1; `other` keeps it alive
#pragma once

#include <cstddef>

namespace android {

template <typename T>
class sp {
public:
    sp() : mPtr(nullptr) {}
    sp(T* other) : mPtr(other) {  // NOLINT: implicit, as on the platform
        if (mPtr) mPtr->incStrong(this);
    }
    sp(const sp<T>& other) : mPtr(other.mPtr) {
        if (mPtr) mPtr->incStrong(this);
    }
    sp(sp<T>&& other) noexcept : mPtr(other.mPtr) { other.mPtr = nullptr; }
    template <typename U>
    sp(const sp<U>& other) : mPtr(other.get()) {  // NOLINT
        if (mPtr) mPtr->incStrong(this);
    }
    ~sp() {
        if (mPtr) mPtr->decStrong(this);
    }

    sp& operator=(T* other) {
        if (other) other->incStrong(this);
        T* old = mPtr;
        mPtr = other;
        if (old) old->decStrong(this);
        return *this;
    }
    sp& operator=(const sp<T>& other) { return *this = other.mPtr; }
    sp& operator=(sp<T>&& other) noexcept {
        if (this != &other) {
            T* old = mPtr;
            mPtr = other.mPtr;
            other.mPtr = nullptr;
            if (old) old->decStrong(this);
        }
        return *this;
    }

    void clear() {
        T* old = mPtr;
        mPtr = nullptr;
        if (old) old->decStrong(this);
    }

    T* get() const { return mPtr; }
    T& operator*() const { return *mPtr; }
    T* operator->() const { return mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }

    bool operator==(const sp<T>& other) const { return mPtr == other.mPtr; }
    bool operator!=(const sp<T>& other) const { return mPtr != other.mPtr; }
    bool operator==(const T* other) const { return mPtr == other; }
    bool operator!=(const T* other) const { return mPtr != other; }
    bool operator==(std::nullptr_t) const { return mPtr == nullptr; }
    bool operator!=(std::nullptr_t) const { return mPtr != nullptr; }

private:
    T* mPtr;
};

}  // namespace android
