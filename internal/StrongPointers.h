// Strong references made the way the current platform asks for them. Its
// libutils refuses to turn a raw pointer into an sp by conversion (the
// services that load the library build with
// ANDROID_UTILS_REF_BASE_DISABLE_IMPLICIT_CONSTRUCTION) and offers
// sp<T>::make instead; older releases have no make and only the
// conversion. These two helpers compile against both.
#pragma once

#include <type_traits>
#include <utility>

#include <utils/StrongPointer.h>

namespace android {

template <typename T, typename = void>
struct HasSpMake : std::false_type {};
template <typename T>
struct HasSpMake<T, std::void_t<decltype(sp<T>::make())>> : std::true_type {};

// A new T, default-constructed, with its first strong reference.
template <typename T>
sp<T> makeStrong() {
    if constexpr (HasSpMake<T>::value) {
        return sp<T>::make();
    } else {
        return sp<T>(new T());
    }
}

// One more strong reference to the object at object, which must not be
// null; it may be the object's first (force_set allows that on every
// release, where the platform's fromExisting would abort).
template <typename T>
sp<T> strongFromRaw(T* object) {
    sp<T> result;
    result.force_set(object);
    return result;
}

}  // namespace android
