// sp<T>: a strong reference to a RefBase object. Copying an sp takes a
// reference, destroying or clearing it drops one.
//
// Example:
//   sp<Foo> foo = sp<Foo>::make();   // count 1
//   sp<Foo> other = foo;             // count 2
//   foo.clear();                     // count 1; `other` keeps it alive
//
// As on the current platform, code built with
// ANDROID_UTILS_REF_BASE_DISABLE_IMPLICIT_CONSTRUCTION cannot make an sp
// from a raw pointer by conversion or assignment; it uses make(),
// fromExisting() or force_set() instead.
#pragma once

#include <cstddef>
#include <utility>

namespace android {

template <typename T>
class sp {
public:
    sp() : mPtr(nullptr) {}

    // A new object with its first strong reference.
    template <typename... Args>
    static sp<T> make(Args&&... args) {
        sp<T> result;
        result.force_set(new T(std::forward<Args>(args)...));
        return result;
    }

    // One more reference to an object some sp already holds; it aborts
    // when none does, as the platform's does.
    static sp<T> fromExisting(T* other) {
        sp<T> result;
        if (other) {
            other->incStrongRequireStrong(&result);
            result.mPtr = other;
        }
        return result;
    }

#if defined(ANDROID_UTILS_REF_BASE_DISABLE_IMPLICIT_CONSTRUCTION)
    sp(std::nullptr_t) : sp() {}  // NOLINT: implicit, as on the platform
#else
    sp(T* other) : mPtr(other) {  // NOLINT: implicit, as on the platform
        if (mPtr) mPtr->incStrong(this);
    }
#endif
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

#if !defined(ANDROID_UTILS_REF_BASE_DISABLE_IMPLICIT_CONSTRUCTION)
    sp& operator=(T* other) {
        reset(other);
        return *this;
    }
#endif
    sp& operator=(const sp<T>& other) {
        reset(other.mPtr);
        return *this;
    }
    sp& operator=(sp<T>&& other) noexcept {
        if (this != &other) {
            T* old = mPtr;
            mPtr = other.mPtr;
            other.mPtr = nullptr;
            if (old) old->decStrong(this);
        }
        return *this;
    }

    // Takes a strong reference on other, which must not be null, even when
    // it is the object's first; the sp must be empty.
    void force_set(T* other) {
        other->forceIncStrong(this);
        mPtr = other;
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
    void reset(T* other) {
        if (other) other->incStrong(this);
        T* old = mPtr;
        mPtr = other;
        if (old) old->decStrong(this);
    }

    T* mPtr;
};

}  // namespace android
