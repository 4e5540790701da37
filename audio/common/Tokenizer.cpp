#include "audio/common/Tokenizer.h"

#include <string.h>

namespace {

bool isDelimiter(unsigned char c, const char* delim) {
    for (const unsigned char* d = reinterpret_cast<const unsigned char*>(delim); *d != 0; ++d) {
        if (*d == c) return true;
    }
    return false;
}

}  // namespace

char* my_strtok_r(char* str, const char* delim, char** saveptr) {
    if (str == nullptr) {
        str = *saveptr;
        if (str == nullptr) return nullptr;
    }
    if (delim == nullptr) delim = "";

    while (*str != '\0' && isDelimiter(static_cast<unsigned char>(*str), delim)) ++str;
    if (*str == '\0') {
        *saveptr = nullptr;
        return nullptr;
    }

    char* token = str;
    while (*str != '\0' && !isDelimiter(static_cast<unsigned char>(*str), delim)) ++str;
    if (*str == '\0') {
        *saveptr = nullptr;
    } else {
        *str = '\0';
        *saveptr = str + 1;
    }
    return token;
}

char* my_strtok(char* str, const char* delim, char** saveptr) {
    return my_strtok_r(str, delim, saveptr);
}
