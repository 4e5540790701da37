// A NUL-terminated byte string. Length counts bytes without the NUL; bytes
// are never interpreted (no encoding), and comparisons are bytewise, as
// strcmp orders them.
//
// Texts of up to 23 bytes live inside the object; longer ones live in a
// reference-counted buffer that copies share until one of them is changed,
// so copying a String8 never copies a long text.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <string.h>

#include <utils/Errors.h>

namespace android {

class String8 {
public:
    String8() { setEmpty(); }
    String8(const char* text) {
        initFrom(text, text ? strlen(text) : 0);
    }  // NOLINT: implicit, as on the platform
    String8(const char* text, size_t length) { initFrom(text, text ? length : 0); }
    String8(const String8& other) { initCopy(other); }
    String8(String8&& other) noexcept : mRep(other.mRep) { other.setEmpty(); }
    ~String8() { release(); }

    String8& operator=(const String8& other);
    String8& operator=(String8&& other) noexcept;
    String8& operator=(const char* text) {
        setTo(text);
        return *this;
    }

    const char* c_str() const { return isLarge() ? mRep.large.data : mRep.small; }
    const char* string() const { return c_str(); }
    size_t length() const {
        return isLarge() ? mRep.large.length
                         : kSmallCapacity - static_cast<unsigned char>(mRep.small[kSmallCapacity]);
    }
    size_t size() const { return length(); }
    bool isEmpty() const { return length() == 0; }
    operator const char*() const { return c_str(); }

    status_t setTo(const char* text);
    status_t setTo(const char* text, size_t length);
    status_t setTo(const String8& other);

    status_t append(const char* text);
    status_t append(const char* text, size_t length);
    status_t append(const String8& other);
    status_t appendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    status_t appendFormatV(const char* fmt, va_list args);

    static String8 format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    void clear() {
        release();
        setEmpty();
    }

    // Direct access for writing: lockBuffer(size) makes room for size bytes
    // (the text keeps its first bytes) and returns them; unlockBuffer(length)
    // ends the text at length, which must not exceed the size locked.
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
    struct Buffer;  // reference count and capacity, followed by the bytes

    static constexpr size_t kSmallCapacity = 23;
    // The last byte of a small text holds its spare room (capacity - length),
    // which is 0 when the text is full and so doubles as its terminator; a
    // large text stores kLargeMark there.
    static constexpr unsigned char kLargeMark = 0xff;

    bool isLarge() const {
        return static_cast<unsigned char>(mRep.small[kSmallCapacity]) == kLargeMark;
    }
    void setEmpty() {
        mRep.small[0] = '\0';
        mRep.small[kSmallCapacity] = static_cast<char>(kSmallCapacity);
    }
    void setSmallLength(size_t length) {
        mRep.small[length] = '\0';
        mRep.small[kSmallCapacity] = static_cast<char>(kSmallCapacity - length);
    }
    // Copies length (at most kSmallCapacity) bytes without a library
    // call: two copies of a fixed size, overlapping when needed, cover any
    // length and compile to a few moves.
    static void copySmall(char* to, const char* from, size_t length) {
        if (length >= 8) {
            if (length >= 16) {
                memcpy(to, from, 16);
            } else {
                memcpy(to, from, 8);
            }
            memcpy(to + length - 8, from + length - 8, 8);
        } else if (length >= 4) {
            memcpy(to, from, 4);
            memcpy(to + length - 4, from + length - 4, 4);
        } else if (length > 0) {
            to[0] = from[0];
            to[length / 2] = from[length / 2];
            to[length - 1] = from[length - 1];
        }
    }
    void initFrom(const char* text, size_t length) {
        if (length <= kSmallCapacity) {
            copySmall(mRep.small, text, length);
            setSmallLength(length);
        } else {
            initLarge(text, length);
        }
    }
    void initCopy(const String8& other);
    void initLarge(const char* text, size_t length);
    void release() {
        if (isLarge()) releaseLarge();
    }
    void releaseLarge();
    // Makes the text writable with room for capacity bytes; keeps the first
    // min(length, capacity) bytes.
    char* makeWritable(size_t capacity);
    void setLength(size_t length);

    // A plain, trivially copyable representation: a small text in place, or
    // the bytes of a shared Buffer (data points just past its header).
    union Rep {
        char small[kSmallCapacity + 1];
        struct {
            char* data;
            size_t length;
            char pad[kSmallCapacity + 1 - sizeof(char*) - sizeof(size_t)];
        } large;
    };
    Rep mRep;
};

static_assert(sizeof(String8) == 24, "String8 is three words");

}  // namespace android
