#include <utils/String8.h>

#include <stdio.h>
#include <string.h>

namespace android {

String8::String8() = default;
String8::String8(const char* text) : mString(text ? text : "") {}
String8::String8(const char* text, size_t length) : mString(text ? text : "", text ? length : 0) {}
String8::String8(const String8& other) = default;
String8::String8(String8&& other) noexcept = default;
String8::~String8() = default;

String8& String8::operator=(const String8& other) = default;
String8& String8::operator=(String8&& other) noexcept = default;
String8& String8::operator=(const char* text) {
    setTo(text);
    return *this;
}

status_t String8::setTo(const char* text) {
    mString.assign(text ? text : "");
    return OK;
}

status_t String8::setTo(const char* text, size_t length) {
    if (text == nullptr) length = 0;
    mString.assign(text ? text : "", length);
    return OK;
}

status_t String8::setTo(const String8& other) {
    mString = other.mString;
    return OK;
}

status_t String8::append(const char* text) {
    if (text) mString.append(text);
    return OK;
}

status_t String8::append(const char* text, size_t length) {
    if (text) mString.append(text, length);
    return OK;
}

status_t String8::append(const String8& other) {
    mString.append(other.mString);
    return OK;
}

status_t String8::appendFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    status_t result = appendFormatV(fmt, args);
    va_end(args);
    return result;
}

status_t String8::appendFormatV(const char* fmt, va_list args) {
    // Most lines fit a small stack buffer; longer ones are formatted twice.
    char small[256];
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof(small), fmt, copy);
    va_end(copy);
    if (n < 0) return NO_MEMORY;
    if (static_cast<size_t>(n) < sizeof(small)) {
        mString.append(small, static_cast<size_t>(n));
        return OK;
    }
    size_t old = mString.size();
    mString.resize(old + static_cast<size_t>(n) + 1);
    vsnprintf(&mString[old], static_cast<size_t>(n) + 1, fmt, args);
    mString.resize(old + static_cast<size_t>(n));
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

int String8::compare(const String8& other) const {
    return strcmp(mString.c_str(), other.mString.c_str());
}

bool String8::operator==(const char* text) const {
    return strcmp(mString.c_str(), text ? text : "") == 0;
}

}  // namespace android
