// One process-wide instance of TYPE, made by the first getInstance() under
// a static lock and never destroyed. The lock is a static object, set up
// when the library that defines it is loaded and torn down when it is
// unloaded.
//
// The library that owns the singleton places
// ANDROID_SINGLETON_STATIC_INSTANCE(TYPE) in exactly one source file.
#pragma once

#include <mutex>

namespace android {

template <typename TYPE>
class Singleton {
public:
    static TYPE& getInstance() {
        std::lock_guard<std::mutex> guard(sLock);
        if (sInstance == nullptr) sInstance = new TYPE();
        return *sInstance;
    }

    static bool hasInstance() {
        std::lock_guard<std::mutex> guard(sLock);
        return sInstance != nullptr;
    }

protected:
    Singleton() = default;
    ~Singleton() = default;

private:
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    static std::mutex sLock;
    static TYPE* sInstance;
};

}  // namespace android

// (The lock's name is written without a leading "::": "std::mutex ::android"
// would read as one qualified name. Use the macro at global scope.)
#define ANDROID_SINGLETON_STATIC_INSTANCE(TYPE)            \
    template <>                                            \
    std::mutex android::Singleton<TYPE>::sLock{};          \
    template <>                                            \
    TYPE* ::android::Singleton<TYPE>::sInstance = nullptr; \
    template class ::android::Singleton<TYPE>;
