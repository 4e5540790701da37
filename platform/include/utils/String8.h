// A NUL-terminated byte string. Length counts bytes without the NUL; bytes
// are never interpreted (no encoding), and comparisons are bytewise, as
// strcmp orders them.
#pragma once

#include <stdarg.h>
#include <stddef.h>

#include <string>

#include <utils/Errors.h>

namespace android {

class String8 {
public:
    String8();
    String8(const char* text);                  // NOLINT: implicit, as on the platform
    String8(const char* text, size_t length);
    String8(const String8& other);
    String8(String8&& other) noexcept;
    ~String8();

    String8& operator=(const String8& other);
    String8& operator=(String8&& other) noexcept;
    String8& operator=(const char* text);

    const char* c_str() const { return mString.c_str(); }
    const char* string() const { return mString.c_str(); }
    size_t length() const { return mString.size(); }
    size_t size() const { return mString.size(); }
    bool isEmpty() const { return mString.empty(); }
    operator const char*() const { return mString.c_str(); }

    status_t setTo(const char* text);
    status_t setTo(const char* text, size_t length);
    status_t setTo(const String8& other);

    status_t append(const char* text);
    status_t append(const char* text, size_t length);
    status_t append(const String8& other);
    status_t appendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    status_t appendFormatV(const char* fmt, va_list args);

    static String8 format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    void clear() { mString.clear(); }

    int compare(const String8& other) const;
    bool operator<(const String8& other) const { return compare(other) < 0; }
    bool operator<=(const String8& other) const { return compare(other) <= 0; }
    bool operator>(const String8& other) const { return compare(other) > 0; }
    bool operator>=(const String8& other) const { return compare(other) >= 0; }
    bool operator==(const String8& other) const { return compare(other) == 0; }
    bool operator!=(const String8& other) const { return compare(other) != 0; }
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }

private:
    std::string mString;
};

}  // namespace android
