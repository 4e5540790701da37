#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <new>

#include <utils/String8.h>

namespace android {

struct String8::Buffer {
    std::atomic<int32_t> refs;
    size_t capacity;  // bytes, without the terminator

    char* data() { return reinterpret_cast<char*>(this + 1); }
    static Buffer* of(char* data) { return reinterpret_cast<Buffer*>(data) - 1; }

    static Buffer* make(size_t capacity) {
        void* memory = malloc(sizeof(Buffer) + capacity + 1);
        if (memory == nullptr) abort();
        Buffer* buffer = new (memory) Buffer;
        buffer->refs.store(1, std::memory_order_relaxed);
        buffer->capacity = capacity;
        return buffer;
    }
};

void String8::initLarge(const char* text, size_t length) {
    Buffer* buffer = Buffer::make(length);
    memcpy(buffer->data(), text, length);
    buffer->data()[length] = '\0';
    mRep.large.data = buffer->data();
    mRep.large.length = length;
    mRep.small[kSmallCapacity] = static_cast<char>(kLargeMark);
}

void String8::initCopy(const String8& other) {
    mRep = other.mRep;
    if (isLarge()) Buffer::of(mRep.large.data)->refs.fetch_add(1, std::memory_order_relaxed);
}

void String8::releaseLarge() {
    Buffer* buffer = Buffer::of(mRep.large.data);
    if (buffer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        buffer->~Buffer();
        free(buffer);
    }
}

String8& String8::operator=(const String8& other) {
    if (this != &other) {
        String8 copy(other);
        *this = static_cast<String8&&>(copy);
    }
    return *this;
}

String8& String8::operator=(String8&& other) noexcept {
    if (this != &other) {
        release();
        mRep = other.mRep;
        other.setEmpty();
    }
    return *this;
}

char* String8::makeWritable(size_t capacity) {
    size_t keep = length() < capacity ? length() : capacity;
    if (capacity <= kSmallCapacity) {
        if (isLarge()) {
            char bytes[kSmallCapacity];
            memcpy(bytes, mRep.large.data, keep);
            releaseLarge();
            memcpy(mRep.small, bytes, keep);
        }
        setSmallLength(keep);
        return mRep.small;
    }
    if (isLarge()) {
        Buffer* own = Buffer::of(mRep.large.data);
        if (own->refs.load(std::memory_order_acquire) == 1 && own->capacity >= capacity)
            return mRep.large.data;
    }
    // A new buffer, grown geometrically so repeated appends stay linear.
    size_t grown = isLarge() ? Buffer::of(mRep.large.data)->capacity * 2 : kSmallCapacity * 2;
    Buffer* buffer = Buffer::make(capacity > grown ? capacity : grown);
    memcpy(buffer->data(), c_str(), keep);
    buffer->data()[keep] = '\0';
    release();
    mRep.large.data = buffer->data();
    mRep.large.length = keep;
    mRep.small[kSmallCapacity] = static_cast<char>(kLargeMark);
    return buffer->data();
}

void String8::setLength(size_t length) {
    if (isLarge()) {
        mRep.large.length = length;
        mRep.large.data[length] = '\0';
    } else {
        setSmallLength(length);
    }
}

status_t String8::setTo(const char* text) { return setTo(text, text ? strlen(text) : 0); }

status_t String8::setTo(const char* text, size_t length) {
    if (text == nullptr) length = 0;
    String8 fresh(text, length);  // text may point into this string
    *this = static_cast<String8&&>(fresh);
    return OK;
}

status_t String8::setTo(const String8& other) {
    *this = other;
    return OK;
}

status_t String8::append(const char* text) { return append(text, text ? strlen(text) : 0); }

status_t String8::append(const char* text, size_t length) {
    if (text == nullptr || length == 0) return OK;
    size_t old = this->length();
    if (text >= c_str() && text <= c_str() + old) {  // appending a part of itself
        String8 copy(text, length);
        return append(copy.c_str(), length);
    }
    char* data = makeWritable(old + length);
    memcpy(data + old, text, length);
    setLength(old + length);
    return OK;
}

status_t String8::append(const String8& other) {
    if (isEmpty()) {
        *this = other;
        return OK;
    }
    return append(other.c_str(), other.length());
}

status_t String8::appendFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    status_t result = appendFormatV(fmt, args);
    va_end(args);
    return result;
}

status_t String8::appendFormatV(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) return NO_MEMORY;
    size_t old = length();
    char* data = makeWritable(old + static_cast<size_t>(n));
    vsnprintf(data + old, static_cast<size_t>(n) + 1, fmt, args);
    setLength(old + static_cast<size_t>(n));
    return OK;
}

String8 String8::format(const char* fmt, ...) {
    String8 result;
    va_list args;
    va_start(args, fmt);
    result.appendFormatV(fmt, args);
    va_end(args);
    return result;
}

char* String8::lockBuffer(size_t size) {
    char* data = makeWritable(size);
    size_t keep = length();
    // The new room reads as zero bytes until the caller writes it; the text
    // keeps its old length until unlockBuffer.
    if (size > keep) memset(data + keep, 0, size - keep);
    return data;
}

status_t String8::unlockBuffer(size_t length) {
    size_t capacity = isLarge() ? Buffer::of(mRep.large.data)->capacity : kSmallCapacity;
    if (length > capacity) return BAD_VALUE;
    setLength(length);
    return OK;
}

}  // namespace android
