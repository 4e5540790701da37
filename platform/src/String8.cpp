#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <new>

#include <utils/String8.h>

namespace android {

struct String8::Buffer {
    std::atomic<int32_t> refs;
    size_t length;  // bytes, without the terminator

    char* data() { return reinterpret_cast<char*>(this + 1); }

    static Buffer* make(size_t length) {
        void* memory = malloc(sizeof(Buffer) + length + 1);
        if (memory == nullptr) abort();
        Buffer* buffer = new (memory) Buffer;
        buffer->refs.store(1, std::memory_order_relaxed);
        buffer->length = length;
        return buffer;
    }

    static Buffer* acquire(Buffer* buffer) {
        if (buffer) buffer->refs.fetch_add(1, std::memory_order_relaxed);
        return buffer;
    }

    static void release(Buffer* buffer) {
        if (buffer && buffer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            buffer->~Buffer();
            free(buffer);
        }
    }

    static Buffer* copyOf(const char* text, size_t length) {
        if (length == 0) return nullptr;
        Buffer* buffer = make(length);
        memcpy(buffer->data(), text, length);
        buffer->data()[length] = '\0';
        return buffer;
    }
};

String8::String8(const char* text) : mBuffer(Buffer::copyOf(text, text ? strlen(text) : 0)) {}

String8::String8(const char* text, size_t length)
    : mBuffer(Buffer::copyOf(text, text ? length : 0)) {}

String8::String8(const String8& other) : mBuffer(Buffer::acquire(other.mBuffer)) {}

String8::~String8() { Buffer::release(mBuffer); }

String8& String8::operator=(const String8& other) {
    Buffer* old = mBuffer;
    mBuffer = Buffer::acquire(other.mBuffer);
    Buffer::release(old);
    return *this;
}

const char* String8::c_str() const { return mBuffer ? mBuffer->data() : ""; }

size_t String8::length() const { return mBuffer ? mBuffer->length : 0; }

void String8::clear() {
    Buffer::release(mBuffer);
    mBuffer = nullptr;
}

char* String8::editResize(size_t length) {
    const size_t keep = this->length() < length ? this->length() : length;
    if (mBuffer && mBuffer->refs.load(std::memory_order_acquire) == 1) {
        void* memory = realloc(mBuffer, sizeof(Buffer) + length + 1);
        if (memory == nullptr) abort();
        mBuffer = static_cast<Buffer*>(memory);
        mBuffer->length = length;
        return mBuffer->data();
    }
    Buffer* buffer = Buffer::make(length);
    // The old text, with its terminator when that still fits, as a buffer
    // resized in place would hold it.
    memcpy(buffer->data(), c_str(), keep == this->length() ? keep + 1 : keep);
    Buffer::release(mBuffer);
    mBuffer = buffer;
    return buffer->data();
}

status_t String8::setTo(const char* text) { return setTo(text, text ? strlen(text) : 0); }

status_t String8::setTo(const char* text, size_t length) {
    Buffer* fresh = Buffer::copyOf(text, text ? length : 0);  // text may point into this string
    Buffer::release(mBuffer);
    mBuffer = fresh;
    return OK;
}

void String8::setTo(const String8& other) { *this = other; }

status_t String8::append(const char* text) { return append(text, text ? strlen(text) : 0); }

status_t String8::append(const char* text, size_t length) {
    if (text == nullptr || length == 0) return OK;
    const size_t old = this->length();
    if (mBuffer && text >= mBuffer->data() && text <= mBuffer->data() + old) {
        String8 copy(text, length);  // a part of itself: the buffer may move
        return append(copy.c_str(), length);
    }
    char* data = editResize(old + length);
    memcpy(data + old, text, length);
    data[old + length] = '\0';
    return OK;
}

status_t String8::append(const String8& other) { return append(other.c_str(), other.length()); }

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
    if (n == 0) return OK;
    const size_t old = length();
    char* data = editResize(old + static_cast<size_t>(n));
    vsnprintf(data + old, static_cast<size_t>(n) + 1, fmt, args);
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
    const size_t old = length();
    char* data = editResize(size);
    // On the platform the bytes past the kept text hold whatever the
    // allocation held; here they read as '?', the terminator's place too, so
    // that a text its writer forgot to end shows at once instead of passing
    // by chance.
    if (size != old) {
        const size_t from = old < size ? old : size;
        memset(data + from, '?', size + 1 - from);
    }
    return data;
}

status_t String8::unlockBuffer(size_t length) {
    if (length == this->length()) return OK;
    const size_t old = this->length();
    char* data = editResize(length);
    if (length > old) memset(data + old, '?', length - old);
    data[length] = '\0';
    return OK;
}

}  // namespace android
