// A NUL-terminated byte string. Length counts bytes without the NUL; bytes
// are never interpreted (no encoding), and comparisons are bytewise, as
// strcmp orders them.
//
// As on the platform, the bytes live in a reference-counted buffer that
// copies share until one of them is changed, and there is no move: a
// String8 that is "moved from" is copied and keeps its text.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <string.h>

#include <utils/Errors.h>

namespace android {

class String8 {
public:
    String8() : mBuffer(nullptr) {}
    explicit String8(const char* text);
    String8(const char* text, size_t length);
    String8(const String8& other);
    ~String8();

    String8& operator=(const String8& other);
    String8& operator=(const char* text) {
        setTo(text);
        return *this;
    }

    const char* c_str() const;
    size_t length() const;
    size_t size() const { return length(); }
    bool empty() const { return length() == 0; }
    operator const char*() const { return c_str(); }

    status_t setTo(const char* text);
    status_t setTo(const char* text, size_t length);
    void setTo(const String8& other);

    status_t append(const char* text);
    status_t append(const char* text, size_t length);
    status_t append(const String8& other);
    status_t appendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    status_t appendFormatV(const char* fmt, va_list args);

    static String8 format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    void clear();

    // Direct access for writing, as on the platform: lockBuffer(size) makes
    // the text size bytes long (length() reads size from now on), keeps its
    // first bytes and returns them; the bytes past the old text, the place of
    // the terminator included, are not set. unlockBuffer(length) with a
    // length other than the current one cuts or grows the text to length and
    // ends it there; with the current length it changes nothing, so a
    // caller that locked exactly the bytes it writes ends the text itself,
    // or locks one byte more and unlocks at the text's length.
    char* lockBuffer(size_t size);
    status_t unlockBuffer(size_t length);

    int compare(const String8& other) const { return strcmp(c_str(), other.c_str()); }
    bool operator<(const String8& other) const { return compare(other) < 0; }
    bool operator<=(const String8& other) const { return compare(other) <= 0; }
    bool operator>(const String8& other) const { return compare(other) > 0; }
    bool operator>=(const String8& other) const { return compare(other) >= 0; }
    bool operator==(const String8& other) const { return compare(other) == 0; }
    bool operator!=(const String8& other) const { return compare(other) != 0; }
    bool operator==(const char* text) const { return strcmp(c_str(), text ? text : "") == 0; }
    bool operator!=(const char* text) const { return !(*this == text); }

private:
    // Hidden on the current platform, which has empty() in its place.
    bool isEmpty() const { return length() == 0; }

    struct Buffer;  // reference count and length, followed by the bytes

    // Gives this string a buffer of its own holding length bytes (and room
    // for the terminator), the first min(length, old length) of them the
    // old text; the rest are not set.
    char* editResize(size_t length);

    Buffer* mBuffer;  // null for the empty text
};

}  // namespace android
